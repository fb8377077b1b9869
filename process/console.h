// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CONSOLE_H
#define CONSOLE_H

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <thread>

// Tachyline's console lines, written by a thread of their own: a console that
// takes no output for a while (a terminal stopped with Ctrl+S, a pipe nobody
// reads, a QuickEdit selection on Windows) holds up that thread only, never
// the event loop and the pedals with it. While it is held up, up to
// queueLimit lines wait; what comes beyond them is dropped and counted, and
// the count is written where the lines are missing. From construction to
// destruction it writes Qt's messages (qDebug() and the rest), formatted as
// Qt would; before a fatal one it runs the hook given (Tachyline's makes the
// block say off: Qt ends the process after it). On Windows it also
// switches QuickEdit off for the console while it runs, so that a click in the
// window does not hold the console up in the first place.
class Console
{
public:
    static constexpr int queueLimit = 256;

    using Hook = void (*)();

    // Lines go to this file descriptor: the standard error stream unless a test
    // gives another.
    explicit Console(int fd = 2, Hook beforeFatal = nullptr);
    // Waits a moment for lines still queued, then gives up on them: a console
    // that takes no output must not keep the process from ending.
    ~Console();

    Console(const Console &) = delete;
    Console &operator=(const Console &) = delete;

    // Queues one line, given without its end.
    void write(const QByteArray &line);
    // Waits until every line queued so far is written; false when timeoutMs
    // passed first.
    bool waitForWritten(int timeoutMs);
    // The same for the console of the process, if one is there.
    static bool waitUntilWritten(int timeoutMs);
    // Lines queued and not yet taken by the writer.
    int waitingLines() const;

    // The platform's own (console_posix.cpp, console_win.cpp): whether Qt's
    // messages reach a console at all, and one write to fd, of at least a
    // byte, or 0 or less when the line is lost.
    static bool linesReachConsole();
    static qint64 writeSome(int fd, const char *data, qint64 size);

private:
    struct Queue;
    static void run(std::shared_ptr<Queue> q);
    void startWriter();
    void takeProcessConsole();
    void giveBackProcessConsole();

    std::shared_ptr<Queue> queue;
    std::thread writer;
    bool ownsProcessConsole;
    quint32 savedInputMode = 0; // Windows: the console's mode before QuickEdit was switched off
    bool inputModeSaved = false;
};

#endif
