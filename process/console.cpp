// SPDX-License-Identifier: GPL-3.0-or-later
#include "console.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {
constexpr int exitWaitMs = 1000; // for the last lines, at the end of the process
constexpr int fatalWaitMs = 500; // for a fatal message, before Qt aborts

std::atomic<Console *> theConsole{ nullptr };
QtMessageHandler previousHandler = nullptr;
Console::Hook fatalHook = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Qt aborts after this handler; on Windows behind everyone's back.
    if (type == QtFatalMsg && fatalHook)
        fatalHook();
    Console *console = Console::linesReachConsole() ? theConsole.load() : nullptr;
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
        const qint64 n = Console::writeSome(fd, data, size);
        if (n <= 0)
            return false; // a closed pipe, say: the line is lost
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
    if (ownsProcessConsole)
        takeProcessConsole();
    startWriter();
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
    if (ownsProcessConsole)
        giveBackProcessConsole();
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

int Console::waitingLines() const
{
    std::lock_guard<std::mutex> lock(queue->mutex);
    return int(queue->lines.size());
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
