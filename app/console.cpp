#include "console.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#ifdef _WIN32
#    include <io.h>
#    include <windows.h>
#else
#    include <cerrno>
#    include <csignal>
#    include <unistd.h>
#endif

namespace {
constexpr int exitWaitMs = 1000; // for the last lines, at the end of the process
constexpr int fatalWaitMs = 500; // for a fatal message, before Qt aborts

std::atomic<Console *> theConsole{ nullptr };
QtMessageHandler previousHandler = nullptr;
Console::Hook fatalHook = nullptr;
#ifdef _WIN32
// Where Qt itself would write: a program without a console window logs to the debugger.
bool toConsoleWindow = true;
#endif

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt aborts after this handler; on Windows behind everyone's back.
    if (type == QtFatalMsg && fatalHook)
        fatalHook();
    Console *console = theConsole.load();
#ifdef _WIN32
    if (!toConsoleWindow)
        console = nullptr;
#endif
    if (!console) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    console->write(qFormatLogMessage(type, context, message).toLocal8Bit());
    if (type == QtFatalMsg)
        console->waitForWritten(fatalWaitMs);
}

// Blocks as long as the console takes no output: only the writer calls it.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
#ifdef _WIN32
        const int n = _write(fd, data, unsigned(size));
        if (n <= 0)
            return false;
#else
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // a closed pipe, say: the line is lost
#endif
        data += n;
        size -= n;
    }
    return true;
}
} // namespace

struct Console::Queue
{
    explicit Queue(int fd)
        : fd(fd)
    {
    }

    const int fd;
    std::mutex mutex;
    std::condition_variable wake; // for the writer: a line, or the end
    std::condition_variable written; // for the waiters: nothing left to write
    std::deque<QByteArray> lines;
    int dropped = 0;
    bool writing = false;
    bool ending = false;

    bool idle() const { return lines.empty() && !writing; }
};

Console::Console(int fd, Hook beforeFatal)
    : queue(std::make_shared<Queue>(fd))
    , ownsProcessConsole(fd == 2)
{
#ifdef _WIN32
    if (ownsProcessConsole) {
        toConsoleWindow = qEnvironmentVariableIntValue("QT_FORCE_STDERR_LOGGING") || GetConsoleWindow();
        // A click in the console window would start a selection, and with it
        // hold up every write to the console until the selection ends.
        DWORD mode = 0;
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (GetConsoleMode(input, &mode)) {
            savedInputMode = mode;
            inputModeSaved = true;
            SetConsoleMode(input, (mode & ~DWORD(ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS);
        }
    }
    writer = std::thread(&Console::run, queue);
#else
    // The writer takes none of the process's signals, so that every one of them
    // reaches the main thread, where the event loop runs; faults stay its own.
    sigset_t blocked, previous;
    sigfillset(&blocked);
    for (int fault : { SIGSEGV, SIGBUS, SIGFPE, SIGILL })
        sigdelset(&blocked, fault);
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    writer = std::thread(&Console::run, queue);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
#endif
    if (ownsProcessConsole) {
        fatalHook = beforeFatal;
        theConsole = this;
        previousHandler = qInstallMessageHandler(handleMessage);
    }
}

Console::~Console()
{
    waitForWritten(exitWaitMs);
    if (ownsProcessConsole) {
        qInstallMessageHandler(previousHandler);
        theConsole = nullptr;
    }
#ifdef _WIN32
    if (inputModeSaved)
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedInputMode);
#endif
    bool stuck;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        queue->ending = true;
        stuck = !queue->idle();
    }
    queue->wake.notify_all();
    if (stuck) {
        // Still held up: the thread goes with the process, keeping the queue it shares.
        writer.detach();
        return;
    }
    writer.join();
}

void Console::write(const QByteArray &line)
{
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (int(queue->lines.size()) >= queueLimit) {
            ++queue->dropped;
            return;
        }
        if (queue->dropped > 0) {
            queue->lines.push_back(QByteArrayLiteral("Console: ") + QByteArray::number(queue->dropped)
                + QByteArrayLiteral(" lines dropped while the console took no output.\n"));
            queue->dropped = 0;
        }
        queue->lines.push_back(line + '\n');
    }
    queue->wake.notify_one();
}

bool Console::waitForWritten(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(queue->mutex);
    return queue->written.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return queue->idle(); });
}

bool Console::waitUntilWritten(int timeoutMs)
{
    Console *console = theConsole.load();
    return !console || console->waitForWritten(timeoutMs);
}

// Holds its own reference: the queue outlives a console that gave up on this thread.
void Console::run(std::shared_ptr<Queue> q)
{
    std::unique_lock<std::mutex> lock(q->mutex);
    for (;;) {
        q->wake.wait(lock, [&] { return q->ending || !q->lines.empty(); });
        if (q->lines.empty())
            return; // ending, with everything written
        const QByteArray line = q->lines.front();
        q->lines.pop_front();
        q->writing = true;
        lock.unlock();
        writeAll(q->fd, line.constData(), line.size());
        lock.lock();
        q->writing = false;
        if (q->idle())
            q->written.notify_all();
    }
}
