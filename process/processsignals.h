// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PROCESSSIGNALS_H
#define PROCESSSIGNALS_H

#include <QObject>

class QSocketNotifier;

// What the process does with every signal that would end or stop it, from one
// table (POSIX): each first runs the hook given to install() (Tachyline's makes
// the block say off at once), then
//   - stop requests (SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break, closing the
//     console, logging off and shutting down on Windows) end the event loop, so
//     that tear-down runs in order; one during start-up ends the main loop as
//     soon as it starts, and those after the first change nothing;
//   - terminal stops (SIGTSTP, SIGTTIN, SIGTTOU) let the listeners of
//     raise_suspending() switch cruise off, then stop the process as the signal
//     would have; after SIGCONT it carries on;
//   - SIGCONT tells raise_continued(): the process may have been stopped by
//     SIGSTOP, which no handler sees;
//   - every other signal that ends a process (SIGQUIT, SIGUSR1, a crash, the
//     real-time signals, ...) ends it as it would have: same signal, same core
//     dump, the previous handler (a sanitizer's, say) given its turn.
// One that would end or stop the process but was inherited as ignored stays
// ignored; the stop requests and SIGCONT are always taken.
// The handlers run on an alternate stack, so a stack overflow still clears the block.
// On Windows, SIGABRT (abort(), which otherwise ends the process with code 3
// behind everyone's back) is handled too.
class ProcessSignals : public QObject
{
    Q_OBJECT

public:
    // Something to do first in every handler, however the process is about to
    // be stopped or ended: async-signal-safe, and safe on any thread.
    using Hook = void (*)();
    struct Hooks
    {
        Hook whenSignalled = nullptr; // first thing in every handler
        // In the event loop, after a suspension or a SIGCONT, once the
        // listeners have had their turn.
        Hook whenSettled = nullptr;
    };

    // What a signal does to the process (POSIX), as the table says; None for
    // one that is left as it is (SIGPIPE, SIGCHLD, ...).
    enum class Reaction : char { None, Stop, Suspend, Continue, End };

    // Installs the handlers; first thing in main(), before anything slow. What
    // arrives before a ProcessSignals object exists waits for it.
    static void install(const Hooks &hooks);
    static void install(); // with no hooks
#ifndef _WIN32
    static Reaction reactionTo(int signal);
#endif
    // The hooks given to install(), for the platform's handlers.
    static void signalled();
    static void settled();

    explicit ProcessSignals(QObject *parent = nullptr);
    ~ProcessSignals() override;

signals:
    // A stop request, in the event loop, before the loop ends.
    void raise_stopping();
    // The process is about to be stopped by the terminal: nothing will watch the
    // pedals until it is continued.
    void raise_suspending();
    // The process goes on after a stop, during which nothing watched the pedals.
    void raise_continued();

private slots:
    void onSignalled();

private:
#ifndef _WIN32
    void react(int signal);
#endif
    void stop();

    static Hooks hooks;

    QSocketNotifier *notifier = nullptr;
    bool stopping = false;
};

#endif
