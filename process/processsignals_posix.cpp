// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX half: one table of signals, handlers on an alternate stack, and a
// socket pair that wakes the event loop.
#include "processsignals.h"

#include "console.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
using Reaction = ProcessSignals::Reaction;

// How long a suspension waits for its console line before the process stops.
constexpr int suspendLineWaitMs = 500;

struct Handled
{
    int signal;
    Reaction reaction;
};

// Every signal whose default action ends or stops the process (SIGKILL and
// SIGSTOP cannot be caught), and SIGCONT; and the real-time signals, which end it.
constexpr Handled handledSignals[] = {
    { SIGINT, Reaction::Stop },
    { SIGTERM, Reaction::Stop },
    // A closed terminal ends the program as Ctrl+C does, not half-way.
    { SIGHUP, Reaction::Stop },
    { SIGTSTP, Reaction::Suspend },
    { SIGTTIN, Reaction::Suspend },
    { SIGTTOU, Reaction::Suspend },
    { SIGCONT, Reaction::Continue },
    { SIGQUIT, Reaction::End },
    { SIGILL, Reaction::End },
    { SIGTRAP, Reaction::End },
    { SIGABRT, Reaction::End },
    { SIGBUS, Reaction::End },
    { SIGFPE, Reaction::End },
    { SIGSEGV, Reaction::End },
    { SIGUSR1, Reaction::End },
    { SIGUSR2, Reaction::End },
    // SIGPIPE is not here: Qt's networking ignores it for the whole process, so
    // that a write to a closed connection fails instead of ending the program.
    { SIGALRM, Reaction::End },
    { SIGXCPU, Reaction::End },
    { SIGXFSZ, Reaction::End },
    { SIGVTALRM, Reaction::End },
    { SIGPROF, Reaction::End },
    { SIGSYS, Reaction::End },
#ifdef __linux__
    // Elsewhere SIGIO is ignored by default, and these do not exist.
    { SIGIO, Reaction::End },
    { SIGPWR, Reaction::End },
    { SIGSTKFLT, Reaction::End },
#endif
#ifdef SIGEMT
    { SIGEMT, Reaction::End },
#endif
};

constexpr int signalCount = 65; // above the highest signal number of the systems we build for
Reaction reactions[signalCount] = {};
struct sigaction previousActions[signalCount];

int wakeFds[2] = { -1, -1 };

// Room for the handler, and for a sanitizer's, after the stack has overflowed.
alignas(16) char alternateStack[64 * 1024];

// Their numbers are known only as the program runs.
bool isRealTime(int signal)
{
#ifdef SIGRTMIN
    return signal >= SIGRTMIN && signal <= SIGRTMAX;
#else
    Q_UNUSED(signal);
    return false;
#endif
}

bool isFault(int signal)
{
    return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

// Only async-signal-safe calls here: stores, sigaction, raise and write.
void onSignal(int signal, siginfo_t *info, void *)
{
    const int savedErrno = errno;
    const Reaction reaction = signal > 0 && signal < signalCount ? reactions[signal] : Reaction::None;
    // Tachyline's hook: the block says off at once, and nothing may say
    // otherwise until the event loop has acted.
    ProcessSignals::signalled();
    if (reaction == Reaction::End) {
        // The process dies as it would have without this handler: the previous
        // action (the default, or a sanitizer's report) takes over. A fault
        // comes again when the faulting instruction runs again; a signal that
        // was sent (kill, abort()) is sent again, and arrives once this handler returns.
        sigaction(signal, &previousActions[signal], nullptr);
        if (!isFault(signal) || info->si_code <= 0)
            raise(signal);
    } else {
        const char byte = char(signal);
        [[maybe_unused]] const ssize_t n = ::write(wakeFds[0], &byte, 1);
    }
    errno = savedErrno;
}

void useAlternateStack()
{
    stack_t current = {};
    // A sanitizer may have given this thread one already.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)
        && current.ss_size >= sizeof alternateStack)
        return;
    stack_t stack = {};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    sigaltstack(&stack, nullptr);
}

void installHandler(int signal, Reaction reaction)
{
    if (signal <= 0 || signal >= signalCount)
        return;
    struct sigaction current = {};
    if (sigaction(signal, nullptr, &current) != 0)
        return; // reserved, by the C library or a tool like valgrind
    // Ignored by whoever started the process: it would neither end nor stop it.
    if (current.sa_handler == SIG_IGN && (reaction == Reaction::End || reaction == Reaction::Suspend))
        return;
    struct sigaction action = {};
    action.sa_sigaction = onSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&action.sa_mask);
    reactions[signal] = reaction;
    if (sigaction(signal, &action, &previousActions[signal]) != 0)
        reactions[signal] = Reaction::None;
}

// Stops the process as the signal would have without a handler; returns once continued.
void suspendAsSignalled(int signal)
{
    struct sigaction ours = {};
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, &ours);
    raise(signal);
    sigaction(signal, &ours, nullptr);
}
} // namespace

void ProcessSignals::install(const Hooks &given)
{
    hooks = given;
    // Flags set one by one: SOCK_CLOEXEC and SOCK_NONBLOCK are Linux's own.
    const auto prepare = [](int fd) {
        return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
    };
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0 || !prepare(wakeFds[0]) || !prepare(wakeFds[1])) {
        qWarning("Cannot watch for stop signals: Ctrl+C will end the program without tear-down.");
        return;
    }
    useAlternateStack();
    for (const Handled &handled : handledSignals)
        installHandler(handled.signal, handled.reaction);
    for (int signal = 1; signal < signalCount; ++signal) {
        if (isRealTime(signal))
            installHandler(signal, Reaction::End);
    }
}

ProcessSignals::Reaction ProcessSignals::reactionTo(int signal)
{
    for (const Handled &handled : handledSignals) {
        if (handled.signal == signal)
            return handled.reaction;
    }
    return isRealTime(signal) ? Reaction::End : Reaction::None;
}

ProcessSignals::ProcessSignals(QObject *parent)
    : QObject(parent)
{
    if (wakeFds[1] < 0)
        return;
    notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &ProcessSignals::onSignalled);
}

// The handlers stay, and so does the socket: a second Ctrl+C during tear-down
// must not kill the process half-way. What arrives now is left unread.
ProcessSignals::~ProcessSignals() = default;

void ProcessSignals::onSignalled()
{
    char received[16];
    ssize_t n;
    while ((n = ::read(wakeFds[1], received, sizeof received)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            react(int(quint8(received[i])));
}

void ProcessSignals::react(int signal)
{
    switch (reactions[signal]) {
    case Reaction::Stop: stop(); break;
    case Reaction::Suspend:
        if (stopping)
            break; // ending anyway
        emit raise_suspending();
        // The driver reads why cruise went off before the terminal is taken away.
        Console::waitUntilWritten(suspendLineWaitMs);
        suspendAsSignalled(signal);
        settled();
        break;
    case Reaction::Continue:
        if (stopping)
            break;
        emit raise_continued();
        settled();
        break;
    case Reaction::End:
    case Reaction::None: break;
    }
}
