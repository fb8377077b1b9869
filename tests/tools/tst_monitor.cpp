// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/sharedcruiseblock.h"
#include "process/namedsharedmemory.h"
#include "trywait.h"

#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <memory>

#ifdef __linux__
#    include <sys/stat.h>
#    include <unistd.h>
#endif

// The monitor program against a block that changes, and against none.
class tst_Monitor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noBlock();
    void followsChanges();
    void staleWhenTheBeatStops();
    void onceWithBytes();
    void blockThatIsAPipe();

private:
    std::string name;
    // A process of its own for each test: nothing of one run's pipes is left to the next.
    std::unique_ptr<QProcess> process;
    QProcess &monitor() { return *process; }
};

void tst_Monitor::init()
{
    name = "tachyline-monitor-test-" + std::to_string(QCoreApplication::applicationPid());
    NamedSharedMemory::remove(name);
    process = std::make_unique<QProcess>();
}

void tst_Monitor::cleanup()
{
#ifdef __linux__
    ::unlink(("/dev/shm/" + name).c_str()); // the pipe, if a test left one
#endif
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
    }
    process.reset();
    NamedSharedMemory::remove(name);
}

void tst_Monitor::noBlock()
{
    monitor().start(TACHYLINE_MONITOR, { "--once", "--name", QString::fromStdString(name) });
    QVERIFY(monitor().waitForFinished(10000));
    QCOMPARE(monitor().exitCode(), 2);
    QVERIFY(monitor().readAllStandardOutput().contains("No cruise block named"));

    monitor().start(TACHYLINE_MONITOR, { "--name", QString::fromStdString(name) });
    QByteArray output;
    TRY_VERIFY2((output += monitor().readAllStandardOutput()).contains("yet: is Tachyline running? Waiting..."),
        output.constData());
    NamedSharedMemory reader(name, cruiseBlockSize);
    QVERIFY(!reader.openExisting()); // never created
}

void tst_Monitor::followsChanges()
{
    monitor().start(TACHYLINE_MONITOR, { "--name", QString::fromStdString(name) });
    QByteArray output;
    TRY_VERIFY((output += monitor().readAllStandardOutput()).contains("Waiting..."));

    // Tachyline starts: a new block, all zero.
    NamedSharedMemory block(name, cruiseBlockSize);
    QVERIFY(block.createOrOpen());
    auto *view = static_cast<unsigned char *>(block.map());
    QVERIFY(view);
    TRY_VERIFY((output += monitor().readAllStandardOutput())
                   .contains("speed 0.0 m/s (0 km/h), target 0.0 m/s (0 km/h), engaged 0"));

    const float speed = 22.0f, target = 22.5f;
    std::memcpy(view, &speed, 4);
    std::memcpy(view + 4, &target, 4);
    view[8] = 1;
    TRY_VERIFY((output += monitor().readAllStandardOutput())
                   .contains("speed 22.0 m/s (79 km/h), target 22.5 m/s (81 km/h), engaged 1"));

    // While nothing changes there is no new line: the next one is the next change.
    const int lines = output.count('\n');
    const float faster = 30.0f;
    std::memcpy(view, &faster, 4);
    TRY_VERIFY((output += monitor().readAllStandardOutput()).contains("speed 30.0 m/s"));
    QCOMPARE(output.count('\n'), lines + 1);

    // A speed that moves by less than the line shows, as telemetry at 100
    // datagrams a second moves it: no line until the text changes.
    for (int i = 1; i <= 4; ++i) {
        const float little = 30.0f + 0.01f * float(i);
        std::memcpy(view, &little, 4);
        QTest::qWait(60);
    }
    const float shown = 31.0f;
    std::memcpy(view, &shown, 4);
    TRY_VERIFY((output += monitor().readAllStandardOutput()).contains("speed 31.0 m/s"));
    QVERIFY2(output.count('\n') == lines + 2, output.constData());
}

// Engaged counts only while the beat moves: a beat that stands still for half
// a second while engaged is said, and said again when it moves once more.
void tst_Monitor::staleWhenTheBeatStops()
{
    NamedSharedMemory block(name, cruiseBlockSize);
    QVERIFY(block.createOrOpen());
    auto *view = static_cast<unsigned char *>(block.map());
    QVERIFY(view);
    const float speed = 22.0f;
    std::memcpy(view, &speed, 4);
    std::memcpy(view + 4, &speed, 4);
    view[8] = 1;
    QTimer beating;
    connect(&beating, &QTimer::timeout, this, [view] { ++view[10]; });
    beating.start(20);

    monitor().start(TACHYLINE_MONITOR, { "--name", QString::fromStdString(name) });
    QByteArray output;
    // Line ends as the monitor's system writes them, CR LF on Windows.
    auto more = [&] { return output += monitor().readAllStandardOutput().replace('\r', ""); };
    TRY_VERIFY2(more().contains("engaged 1\n"), output.constData());
    QTest::qWait(600);
    QVERIFY2(!more().contains("stale"), output.constData());

    beating.stop();
    TRY_VERIFY2_WITH_TIMEOUT(
        more().contains("engaged 1 stale (the beat stands still: cruise counts as off)\n"), output.constData(), 1500);
    const int staleAt = int(output.indexOf("stale"));
    beating.start(20);
    TRY_VERIFY2(more().indexOf("engaged 1\n", staleAt) > staleAt, output.constData());
}

void tst_Monitor::onceWithBytes()
{
    NamedSharedMemory block(name, cruiseBlockSize);
    QVERIFY(block.createOrOpen());
    auto *view = static_cast<unsigned char *>(block.map());
    QVERIFY(view);
    const QByteArray bytes = QByteArray::fromHex("0000b0410000b44101000000");
    std::memcpy(view, bytes.constData(), 12);

    monitor().start(TACHYLINE_MONITOR, { "--once", "--bytes", "--name", QString::fromStdString(name) });
    QVERIFY(monitor().waitForFinished(10000));
    QCOMPARE(monitor().exitCode(), 0);
    // Engaged, but nothing moves the beat: looked at for half a second, it is stale.
    QCOMPARE(monitor().readAllStandardOutput().trimmed(),
        QByteArray("speed 22.0 m/s (79 km/h), target 22.5 m/s (81 km/h), engaged 1 stale (the beat stands still: "
                   "cruise counts as off)  bytes 00 00 b0 41 00 00 b4 41 01 00 00 00"));
}

// Anyone may put a pipe of the block's name in /dev/shm: the monitor finds no
// block there, and never waits for a writer that will not come.
void tst_Monitor::blockThatIsAPipe()
{
#ifndef __linux__
    QSKIP("the block is a file in /dev/shm on Linux only");
#else
    QCOMPARE(::mkfifo(("/dev/shm/" + name).c_str(), 0600), 0);
    monitor().start(TACHYLINE_MONITOR, { "--once", "--name", QString::fromStdString(name) });
    QVERIFY2(monitor().waitForFinished(10000), "the monitor waits on the pipe");
    QCOMPARE(monitor().exitCode(), 2);
#endif
}

QTEST_GUILESS_MAIN(tst_Monitor)
#include "tst_monitor.moc"
