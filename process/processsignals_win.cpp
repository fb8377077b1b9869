// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows half: console control events, and abort().
#include "processsignals.h"

#include <QCoreApplication>

#include <csignal>
#include <mutex>

#include <windows.h>

namespace {
// The handler runs on a thread of its own that Windows starts for each event.
std::mutex handlerMutex;
ProcessSignals *receiver = nullptr;
bool stopPending = false; // a request before any receiver was there
// Queues the receiver's slot, by a pointer to it: named in install(), where the
// slot may be named, and called from the handler's thread.
void (*queueStop)(ProcessSignals *) = nullptr;

BOOL WINAPI consoleHandler(DWORD event)
{
    // At once: Windows ends the process soon after a close, log-off or
    // shut-down event, whether tear-down has finished or not.
    ProcessSignals::signalled();
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        if (receiver)
            queueStop(receiver);
        else
            stopPending = true;
        // A request after the first, or during tear-down, is taken and ignored:
        // returning FALSE would let Windows end the process half-way.
        receiver = nullptr;
    }
    // ...and when this handler returns from one of those: holding it lets
    // main() finish tear-down and exit first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(5000);
    return TRUE;
}

// abort() in MinGW's runtime raises SIGABRT, and without a handler ends the
// process with code 3: no exception filter ever sees it.
void onAbort(int signal)
{
    ProcessSignals::signalled();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
} // namespace

void ProcessSignals::install(const Hooks &given)
{
    hooks = given;
    queueStop
        = [](ProcessSignals *to) { QMetaObject::invokeMethod(to, &ProcessSignals::onSignalled, Qt::QueuedConnection); };
    SetConsoleCtrlHandler(consoleHandler, TRUE);
    std::signal(SIGABRT, onAbort);
}

ProcessSignals::ProcessSignals(QObject *parent)
    : QObject(parent)
{
    std::lock_guard<std::mutex> lock(handlerMutex);
    receiver = this;
    if (stopPending) {
        receiver = nullptr;
        QMetaObject::invokeMethod(this, &ProcessSignals::onSignalled, Qt::QueuedConnection);
    }
}

ProcessSignals::~ProcessSignals()
{
    // The handler stays installed, so that a second Ctrl+C during tear-down
    // does not kill the process.
    std::lock_guard<std::mutex> lock(handlerMutex);
    receiver = nullptr;
}

void ProcessSignals::onSignalled()
{
    stop();
}
