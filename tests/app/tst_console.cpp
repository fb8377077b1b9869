// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/console.h"

#include <QTest>

#include <thread>

#ifdef _WIN32
#    include <fcntl.h>
#    include <io.h>
#else
#    include <unistd.h>
#endif

// The console's lines against a pipe that nobody reads for a while, as a
// terminal stopped with Ctrl+S or a full pipe: writing never waits for it,
// what does not fit is dropped and counted, and it never keeps the process
// from ending.
class tst_Console : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void heldUpConsoleDropsAndCounts();
    void heldUpConsoleDoesNotHoldTheEnd();
    void dropCountExactAtTheLimit();

private:
    int readEnd = -1;
    int writeEnd = -1;
};

namespace {
bool makePipe(int fds[2])
{
#ifdef _WIN32
    return _pipe(fds, 4096, _O_BINARY) == 0;
#else
    return ::pipe(fds) == 0;
#endif
}

void closeFd(int &fd)
{
    if (fd < 0)
        return;
#ifdef _WIN32
    _close(fd);
#else
    ::close(fd);
#endif
    fd = -1;
}

// Reads until the writing end is closed.
QByteArray readAll(int fd)
{
    QByteArray all;
    char buffer[4096];
    for (;;) {
#ifdef _WIN32
        const int n = _read(fd, buffer, sizeof buffer);
#else
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
#endif
        if (n <= 0)
            return all;
        all.append(buffer, int(n));
    }
}

QByteArray numbered(int i)
{
    return QByteArray::number(i) + ": " + QByteArray(1000, 'x');
}
} // namespace

void tst_Console::init()
{
    int fds[2];
    QVERIFY(makePipe(fds));
    readEnd = fds[0];
    writeEnd = fds[1];
}

void tst_Console::cleanup()
{
    closeFd(readEnd);
    closeFd(writeEnd);
}

void tst_Console::heldUpConsoleDropsAndCounts()
{
    constexpr int written = 1000;
    QByteArray output;
    {
        Console console(writeEnd);
        // Far more than the pipe and the queue hold: none of it waits.
        for (int i = 0; i < written; ++i)
            console.write(numbered(i));
        QVERIFY(!console.waitForWritten(100));

        // The console takes output again.
        std::thread reader([&] { output = readAll(readEnd); });
        QVERIFY(console.waitForWritten(10000));
        console.write("after");
        QVERIFY(console.waitForWritten(10000));
        closeFd(writeEnd);
        reader.join();
    }

    // In order; where lines are missing, how many, exactly; then what came next.
    const QByteArray droppedPrefix = "Console: ";
    const QByteArray droppedSuffix = " lines dropped while the console took no output.";
    QList<QByteArray> lines = output.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray()); // the last line's end
    QCOMPARE(lines.takeLast(), QByteArray("after"));
    int next = 0;
    int kept = 0;
    int notices = 0;
    for (const QByteArray &line : lines) {
        if (line.startsWith(droppedPrefix) && line.endsWith(droppedSuffix)) {
            const int dropped
                = line.mid(droppedPrefix.size(), line.size() - droppedPrefix.size() - droppedSuffix.size()).toInt();
            QVERIFY2(dropped > 0, line.constData());
            next += dropped;
            ++notices;
            continue;
        }
        QCOMPARE(line, numbered(next));
        ++next;
        ++kept;
    }
    QCOMPARE(next, written);
    QVERIFY(notices > 0);
    QVERIFY2(kept >= Console::queueLimit, qPrintable(QString::number(kept)));
}

void tst_Console::heldUpConsoleDoesNotHoldTheEnd()
{
    {
        Console console(writeEnd);
        for (int i = 0; i < Console::queueLimit; ++i)
            console.write(numbered(i));
        // Nobody ever reads: the console gives up on the lines left, and goes.
    }
    // Its thread still waits to write: the pipe stays open for it, and both go
    // with this process.
    readEnd = writeEnd = -1;
}

// One line past the limit is one line dropped, and said so exactly.
void tst_Console::dropCountExactAtTheLimit()
{
    const QByteArray held(1 << 20, 'h'); // more than any pipe holds: the writer waits on it
    QByteArray output;
    {
        Console console(writeEnd);
        console.write(held);
        QTRY_COMPARE(console.waitingLines(), 0); // taken, and held up in the write
        for (int i = 0; i <= Console::queueLimit; ++i)
            console.write(numbered(i));
        QCOMPARE(console.waitingLines(), Console::queueLimit);
        std::thread reader([&] { output = readAll(readEnd); });
        QVERIFY(console.waitForWritten(10000)); // room again
        console.write("after");
        QVERIFY(console.waitForWritten(10000));
        closeFd(writeEnd);
        reader.join();
    }
    QList<QByteArray> lines = output.split('\n');
    QCOMPARE(lines.takeLast(), QByteArray());
    QCOMPARE(lines.takeFirst(), held);
    QCOMPARE(lines.takeLast(), QByteArray("after"));
    QCOMPARE(lines.takeLast(), QByteArray("Console: 1 lines dropped while the console took no output."));
    QCOMPARE(lines.size(), Console::queueLimit);
    for (int i = 0; i < lines.size(); ++i)
        QCOMPARE(lines.at(i), numbered(i));
}

QTEST_APPLESS_MAIN(tst_Console)
#include "tst_console.moc"
