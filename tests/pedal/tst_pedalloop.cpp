// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/cruiseblockreader.h"
#include "block/sharedcruiseblock.h"
#include "pedal/dryrunreport.h"
#include "pedal/pedalinput.h"
#include "pedal/pedalloop.h"
#include "pedal/throttleoutput.h"
#include "pedal/ticklog.h"
#include "process/namedsharedmemory.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>

#ifndef Q_OS_WIN
#    include <fcntl.h>
#    include <unistd.h>
#endif

namespace {
// The virtual pedal: every value written, and a way to make it fail.
class RecordingOutput : public ThrottleOutput
{
public:
    bool write(double throttle) override
    {
        if (broken)
            return false;
        written.append(throttle);
        return true;
    }
    QString errorString() const override { return QStringLiteral("the device went away"); }
    QList<double> written;
    bool broken = false;
};

// The driver's pedal: where it is, and whether it is still plugged in.
class FakePedal : public PedalInput
{
public:
    std::optional<double> read() override { return plugged ? std::optional<double>(at) : std::nullopt; }
    QString description() const override { return QStringLiteral("a test pedal, ABS_Y"); }
    double at = 0.0;
    bool plugged = true;
};

#ifndef Q_OS_WIN
// One that says when it moves, as an input device does: a byte down a pipe.
class TellingPedal : public FakePedal
{
public:
    TellingPedal()
    {
        if (::pipe(ends) != 0)
            ends[0] = ends[1] = -1;
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    }
    ~TellingPedal() override
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    std::optional<double> read() override
    {
        char drained[16];
        while (::read(ends[0], drained, sizeof drained) > 0) { }
        return FakePedal::read();
    }
    int descriptor() const override { return ends[0]; }
    void moveTo(double throttle)
    {
        at = throttle;
        const ssize_t told = ::write(ends[1], "m", 1);
        (void)told;
    }

private:
    int ends[2] = { -1, -1 };
};
#endif
} // namespace

// The pedal program's loop in simulated time, against a block of a test
// name: a change in the block reaches the virtual pedal at the next tick,
// whichever way cruise ends; the driver's pedal going away; stops and
// suspensions; a virtual pedal that can no longer be written; the log and
// the dry run's lines.
class tst_PedalLoop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void letsGoAtTheNextTick_data();
    void letsGoAtTheNextTick();
    void letsGoWhenTheBeatStandsStill();
    void carriesOnWhenThePedalGoesAway();
    void stopsAndSuspends();
    void endsWhenTheVirtualPedalFails();
    void logsEveryTick();
    void dryRunSaysTenTimesASecond();
    void carriesTheDriverWhenHeMoves_data();
    void carriesTheDriverWhenHeMoves();
    void pacesItself();

private:
    void makeBlock();
    void publish(float speed, float target, int engaged);
    // Ticks of 10 ms, the beat moving with each as a live Tachyline's does.
    void run(int ticks, bool beat = true);

    std::string name;
    unsigned char *view = nullptr;
    std::unique_ptr<CruiseBlockReader> reader;
    RecordingOutput output;
    FakePedal pedal;
    std::unique_ptr<PedalLoop> loop;
    qint64 nowMs = 0;
};

void tst_PedalLoop::carriesTheDriverWhenHeMoves_data()
{
    QTest::addColumn<bool>("telling"); // the pedal says when it moves; else it is asked every pedalPollMs
    QTest::addColumn<bool>("holding");
    QTest::addColumn<double>("movedTo");
    QTest::addColumn<bool>("largerThanTheCruise");
#ifndef Q_OS_WIN
    QTest::newRow("says it moved, cruise off") << true << false << 0.4 << true;
    QTest::newRow("says it moved, above the cruise") << true << true << 0.9 << true;
    QTest::newRow("says it moved, below the cruise") << true << true << 0.01 << false;
#endif
    QTest::newRow("asked, cruise off") << false << false << 0.4 << true;
    QTest::newRow("asked, above the cruise") << false << true << 0.9 << true;
}

// Between ticks (none runs here): the virtual pedal carries his move at
// once; while cruise holds, the larger of his and the cruise's, whose
// controller waits for its tick.
void tst_PedalLoop::carriesTheDriverWhenHeMoves()
{
    QFETCH(bool, telling);
    QFETCH(bool, holding);
    QFETCH(double, movedTo);
    QFETCH(bool, largerThanTheCruise);
    std::unique_ptr<FakePedal> driver = std::make_unique<FakePedal>();
#ifndef Q_OS_WIN
    if (telling)
        driver = std::make_unique<TellingPedal>();
#endif
    loop->setPedal(driver.get());
    publish(20.0f, 22.0f, holding ? 1 : 0);
    run(50);
    QCOMPARE(loop->mix().cruising(), holding);
    const double cruise = output.written.last();
    const int ticks = int(output.written.size());
#ifndef Q_OS_WIN
    if (telling)
        static_cast<TellingPedal *>(driver.get())->moveTo(movedTo);
#endif
    if (!telling)
        driver->at = movedTo;
    const double expected = largerThanTheCruise ? movedTo : cruise;
    QTRY_VERIFY(output.written.size() > ticks && output.written.last() == expected);
    loop->setPedal(&pedal);
}

// Off, it looks at the block every idleMs; cruise taken up, every tickMs,
// from the tick that sees it; let go, every idleMs again.
void tst_PedalLoop::pacesItself()
{
    const auto runFor = [this](int ms) {
        for (const qint64 end = nowMs + ms; nowMs < end;) {
            ++view[10];
            nowMs += loop->interval();
            QVERIFY(loop->tick(nowMs));
        }
    };
    publish(20.0f, 22.0f, 0);
    runFor(1000);
    QCOMPARE(loop->interval(), PedalLoop::idleMs);
    const qint64 engagedAt = nowMs;
    publish(20.0f, 22.0f, 1);
    while (!loop->mix().cruising() && nowMs < engagedAt + 1000)
        runFor(1);
    QVERIFY2(nowMs - engagedAt <= PedalLoop::idleMs, qPrintable(QString::number(nowMs - engagedAt)));
    QCOMPARE(loop->interval(), PedalLoop::tickMs);
    publish(20.0f, 22.0f, 0);
    runFor(PedalLoop::tickMs);
    QVERIFY(!loop->mix().cruising());
    QCOMPARE(loop->interval(), PedalLoop::idleMs);
}

void tst_PedalLoop::makeBlock()
{
    NamedSharedMemory block(name, cruiseBlockSize);
    QVERIFY(block.createOrOpen());
    view = static_cast<unsigned char *>(block.map());
    QVERIFY(view);
    std::memset(view, 0, cruiseBlockSize);
}

void tst_PedalLoop::init()
{
    name = "tachyline-pedal-test-" + std::to_string(QCoreApplication::applicationPid());
    makeBlock();
    reader = std::make_unique<CruiseBlockReader>(name);
    output = RecordingOutput();
    pedal = FakePedal();
    loop = std::make_unique<PedalLoop>(*reader, output);
    loop->setPedal(&pedal);
    nowMs = 1000;
}

void tst_PedalLoop::cleanup()
{
    loop.reset();
    reader.reset();
    NamedSharedMemory::remove(name);
}

void tst_PedalLoop::publish(float speed, float target, int engaged)
{
    std::memcpy(view, &speed, 4);
    std::memcpy(view + 4, &target, 4);
    view[8] = quint8(engaged);
}

void tst_PedalLoop::run(int ticks, bool beat)
{
    for (int i = 0; i < ticks; ++i) {
        if (beat)
            ++view[10];
        nowMs += PedalLoop::tickMs;
        QVERIFY(loop->tick(nowMs));
    }
}

void tst_PedalLoop::letsGoAtTheNextTick_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cruise switched off") << "off";
#ifndef Q_OS_WIN
    // A Windows mapping keeps its name while a handle to it is open: the
    // reader's own keeps it, and nothing can take it away.
    QTest::newRow("the block removed") << "removed";
    QTest::newRow("the block removed and made again") << "replaced";
#endif
}

// Holding (below the target: the throttle open), the driver's foot resting
// at 0.05: the first tick after the change carries his throttle again.
void tst_PedalLoop::letsGoAtTheNextTick()
{
    QFETCH(QString, how);
    pedal.at = 0.05;
    publish(20.0f, 22.0f, 1);
    run(100);
    QVERIFY(loop->mix().cruising());
    QVERIFY(output.written.last() > 0.1);
    if (how == "off") {
        publish(20.0f, 22.0f, 0);
    } else {
        NamedSharedMemory::remove(name);
        if (how == "replaced") {
            makeBlock(); // a new one, as a Tachyline started again makes it: engaged, and beating
            publish(20.0f, 22.0f, 1);
            ++view[10];
        }
    }
    nowMs += PedalLoop::tickMs;
    QVERIFY(loop->tick(nowMs));
    QCOMPARE(output.written.last(), 0.05);
    QVERIFY(!loop->mix().cruising());
    if (how == "replaced") {
        // The new block is read from the next tick, and said to be, as the first was.
        QTest::ignoreMessage(
            QtInfoMsg, qPrintable(QStringLiteral("Reading the cruise block %1.").arg(QString::fromStdString(name))));
        run(1);
    }
}

// Engaged, but the beat stands still: half a second later, at that tick, the
// driver's throttle.
void tst_PedalLoop::letsGoWhenTheBeatStandsStill()
{
    publish(20.0f, 22.0f, 1);
    run(100);
    const int before = int(output.written.size());
    run(60, false);
    int held = 0;
    while (before + held < output.written.size() && output.written.at(before + held) > 0.0)
        ++held;
    QCOMPARE(held * PedalLoop::tickMs, int(CruiseBlockReader::staleAfterMs) - PedalLoop::tickMs);
    QCOMPARE(output.written.last(), 0.0);
}

// Unplugged while cruise holds: said once, and the cruise goes on alone.
void tst_PedalLoop::carriesOnWhenThePedalGoesAway()
{
    publish(20.0f, 22.0f, 1);
    run(50);
    const double holding = output.written.last();
    pedal.plugged = false;
    run(50);
    QVERIFY(loop->mix().cruising());
    QVERIFY(output.written.last() >= holding); // below the target, still opening
    pedal.plugged = true; // gone is gone: the loop no longer reads it
    pedal.at = 1.0;
    run(1);
    QVERIFY(output.written.last() < 1.0);
}

// A stop request, or Ctrl+Z: the driver's throttle at once; continued, cruise
// waits until Tachyline has switched it off and on again.
void tst_PedalLoop::stopsAndSuspends()
{
    pedal.at = 0.01;
    publish(20.0f, 22.0f, 1);
    run(50);
    pedal.at = 0.02; // between ticks
    loop->suspend();
    QCOMPARE(output.written.last(), 0.02);
    loop->resume();
    run(20);
    QVERIFY(!loop->mix().cruising());
    QCOMPARE(output.written.last(), 0.02);
    publish(20.0f, 22.0f, 0);
    run(1);
    publish(20.0f, 22.0f, 1);
    run(100);
    QVERIFY(loop->mix().cruising());
    QVERIFY(output.written.last() > 0.1);
    // His foot moved since the last tick: the stop reads it once more.
    pedal.at = 0.03;
    loop->stop();
    QCOMPARE(output.written.last(), 0.03);
    QVERIFY(!loop->mix().cruising());
}

void tst_PedalLoop::endsWhenTheVirtualPedalFails()
{
    QSignalSpy failed(loop.get(), &PedalLoop::failed);
    publish(20.0f, 22.0f, 1);
    run(10);
    output.broken = true;
    nowMs += PedalLoop::tickMs;
    QVERIFY(!loop->tick(nowMs));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("the device went away"));
}

void tst_PedalLoop::logsEveryTick()
{
    QTemporaryDir dir;
    TickLog log;
    QVERIFY(log.open(dir.filePath("ticks.csv")));
    loop->setLog(&log);
    pedal.at = 0.25;
    publish(20.0f, 22.5f, 1);
    run(3);
    loop->setPedal(nullptr);
    publish(20.0f, 22.5f, 0);
    run(1);
    QFile file(dir.filePath("ticks.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.at(0), QByteArray("ms,speed,target,engaged,alive,driver,carried"));
    QCOMPARE(lines.size(), 6); // the header, four ticks, and the end of the last line
    QCOMPARE(lines.at(1), QByteArray("1010,20.000,22.500,1,1,0.2500,0.2500"));
    QVERIFY(lines.at(3).startsWith("1030,20.000,22.500,1,1,0.2500,0.2"));
    QCOMPARE(lines.at(4), QByteArray("1040,20.000,22.500,0,0,,0.0000"));
}

void tst_PedalLoop::dryRunSaysTenTimesASecond()
{
    QTemporaryDir dir;
    std::FILE *file = std::fopen(qPrintable(dir.filePath("dry.txt")), "w");
    QVERIFY(file);
    DryRunReport report(file);
    loop->setDryRun(&report);
    publish(20.0f, 22.0f, 0);
    run(100); // a second, off
    publish(20.0f, 22.0f, 1);
    run(1); // taken up: said at once
    loop->stop();
    std::fclose(file);
    QFile read(dir.filePath("dry.txt"));
    QVERIFY(read.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = read.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 10 + 1 + 1);
    QVERIFY(lines.at(0).contains("carries 0.00  (pedal 0.00; cruise off;"));
    QVERIFY(lines.at(10).contains("cruise holds"));
    QVERIFY(lines.at(11).contains("carries 0.00  (the pedal program stops)"));
}

QTEST_GUILESS_MAIN(tst_PedalLoop)
#include "tst_pedalloop.moc"
