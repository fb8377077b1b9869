#include "stopsignals.h"

#include "cruiseblockguard.h"

#include <QCoreApplication>

#ifdef _WIN32
#    include <mutex>

#    include <windows.h>
#else
#    include <QSocketNotifier>

#    include <cerrno>
#    include <csignal>
#    include <fcntl.h>
#    include <sys/socket.h>
#    include <unistd.h>
#endif

#ifdef _WIN32

namespace {
// The handler runs on a thread of its own that Windows starts for each event.
std::mutex handlerMutex;
StopSignals *receiver = nullptr;

BOOL WINAPI consoleHandler(DWORD event)
{
    // Windows ends the process soon after a close, log-off or shut-down event,
    // whether tear-down has finished or not: the block says off before anything else.
    const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (ending)
        CruiseBlockGuard::clearEngagedNow();
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        if (receiver)
            QMetaObject::invokeMethod(receiver, "onStopRequested", Qt::QueuedConnection);
        // A request after the first, or during tear-down, is taken and ignored:
        // returning FALSE would let Windows end the process half-way.
        receiver = nullptr;
    }
    // ...and when this handler returns from one of them: holding it lets main()
    // finish tear-down and exit first.
    if (ending)
        Sleep(5000);
    return TRUE;
}
} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    {
        std::lock_guard<std::mutex> lock(handlerMutex);
        receiver = this;
    }
    SetConsoleCtrlHandler(consoleHandler, TRUE);
}

StopSignals::~StopSignals()
{
    // The handler stays installed, like the POSIX one, so that a second Ctrl+C
    // during tear-down does not kill the process.
    std::lock_guard<std::mutex> lock(handlerMutex);
    receiver = nullptr;
}

void StopSignals::onStopRequested()
{
    stop();
}

#else

namespace {
int wakeFds[2] = { -1, -1 };
volatile sig_atomic_t wakeFd = -1;

void signalHandler(int)
{
    // Only an async-signal-safe write here; the notifier does the rest in the loop.
    const int fd = wakeFd;
    if (fd < 0)
        return; // tear-down is under way: one stop is enough
    const char byte = 1;
    const int saved = errno;
    [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
    errno = saved;
}
} // namespace

StopSignals::StopSignals(QObject *parent)
    : QObject(parent)
{
    // Flags set one by one: SOCK_CLOEXEC and SOCK_NONBLOCK are Linux's own.
    const auto prepare = [](int fd) {
        return ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0 && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
    };
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0 || !prepare(wakeFds[0]) || !prepare(wakeFds[1])) {
        qWarning("Cannot watch for stop signals: Ctrl+C will end the program without tear-down.");
        return;
    }
    wakeFd = wakeFds[0];
    notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &StopSignals::onStopRequested);

    struct sigaction action = {};
    action.sa_handler = signalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal ends the program as Ctrl+C does, not half-way.
    sigaction(SIGHUP, &action, nullptr);
}

StopSignals::~StopSignals()
{
    if (!notifier)
        return;
    // The handler stays: a second Ctrl+C during tear-down must not kill the
    // process half-way. It only stops writing.
    wakeFd = -1;
    delete notifier;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

void StopSignals::onStopRequested()
{
    char buffer[16];
    while (::read(wakeFds[1], buffer, sizeof buffer) > 0) { }
    stop();
}

#endif

void StopSignals::stop()
{
    // Ends the event loop that runs, the main one or a wait of the start-up; a
    // main loop that has not started yet ends as soon as it does.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
