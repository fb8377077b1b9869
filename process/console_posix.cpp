// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: a terminal or a pipe; the writer thread takes no signals.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

bool Console::linesReachConsole()
{
    return true;
}

qint64 Console::writeSome(int fd, const char *data, qint64 size)
{
    for (;;) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        return qint64(n);
    }
}

void Console::startWriter()
{
    // The writer takes none of the process's signals, so that every one of them
    // reaches the main thread, where the event loop runs; faults stay its own.
    sigset_t blocked, previous;
    sigfillset(&blocked);
    for (int fault : { SIGSEGV, SIGBUS, SIGFPE, SIGILL })
        sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    writer = std::thread(&Console::run, queue);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void Console::takeProcessConsole() { }

void Console::giveBackProcessConsole() { }
