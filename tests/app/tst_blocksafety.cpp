#include "app/namedsharedmemory.h"
#include "app/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "drivingsession.h"
#include "fulllistener.h"
#include "programundertest.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QTest>

#include <csignal>
#include <memory>

// The companion holds the car's speed while the block says "engaged": the real
// program must stop saying so whenever nothing watches the pedals any more.
// Every way out, a crash, a stale block at start-up, and telemetry that stops.
class tst_BlockSafety : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void waysOut_data();
    void waysOut();
    void crash_data();
    void crash();
    void staleBlockAtStart();
    void telemetryStops();
    void slowTelemetryKeepsCruise();

private:
    void engageAt25();
    void telemetry(float speed);
    QString status() const { return standin->screen().value(1).text; }

    ProgramUnderTest *program = nullptr;
    std::unique_ptr<StandinInSim> standin;
    std::unique_ptr<StandinOutGauge> outgauge;
};

namespace {
const QByteArray engagedAt25 = QByteArray::fromHex("0000c841"
                                                   "0000c841"
                                                   "01000000"); // 25.0, 25.0, 1
const QByteArray offAt25 = QByteArray::fromHex("0000c841"
                                               "0000c841"
                                               "00000000");

} // namespace

void tst_BlockSafety::init()
{
    NamedSharedMemory::remove(cruiseBlockName);
    program = new ProgramUnderTest(this);
    standin = std::make_unique<StandinInSim>();
    outgauge = std::make_unique<StandinOutGauge>(LFSComm::simulatorAddress(), LFSComm::outgaugePort);
}

void tst_BlockSafety::cleanup()
{
    delete program;
    standin.reset();
    outgauge.reset();
    NamedSharedMemory::remove(cruiseBlockName);
}

void tst_BlockSafety::telemetry(float speed)
{
    StandinOutGauge::Car car;
    car.speed = speed;
    QVERIFY(outgauge->send(car));
}

// Connected, in the game, driving at 25 m/s with telemetry flowing as the game
// sends it; Set.
void tst_BlockSafety::engageAt25()
{
    DrivingSession(*program, *standin, *outgauge).startEngaged(25.0f);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(status(), QString("Cruise: Hold 90 km/h"));
    QCOMPARE(ProgramUnderTest::blockBytes().toHex(), engagedAt25.toHex());
}

// clang-format off
void tst_BlockSafety::waysOut_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QByteArray>("console");
    QTest::addColumn<QByteArray>("blockAfter");

    const QByteArray connected = "Waiting for InSim...\nInSim connected.\nOgComm disposed\n";
    const QByteArray waiting = "Waiting for InSim...\nCannot connect to InSim: \"Connection refused\"\nOgComm disposed\n";
    const QByteArray attempting = "Waiting for InSim...\nOgComm disposed\n";
    const QByteArray zero(12, '\0');
    const struct { int signal; const char *name; } signals_[] = {
        { SIGINT, "SIGINT" }, { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP (terminal closed)" } };
    for (const auto &s : signals_) {
        QTest::addRow("%s while engaged", s.name) << s.signal << "engaged" << connected << offAt25;
        QTest::addRow("%s while waiting for the simulator", s.name) << s.signal << "waiting" << waiting << zero;
        QTest::addRow("%s during the start-up attempts", s.name) << s.signal << "attempting" << attempting << zero;
    }
}
// clang-format on

void tst_BlockSafety::waysOut()
{
    QFETCH(int, signal);
    QFETCH(QString, situation);
    QFETCH(QByteArray, console);
    QFETCH(QByteArray, blockAfter);

    // A block an earlier run left engaged, for the situations that cannot engage.
    QVERIFY(ProgramUnderTest::leaveBlock(engagedAt25));
    std::unique_ptr<FullListener> hanging;
    if (situation == "engaged") {
        engageAt25();
    } else if (situation == "waiting") {
        QVERIFY(program->start());
        QVERIFY(program->waitForConsole("Cannot connect to InSim:"));
    } else {
        hanging = std::make_unique<FullListener>(LFSComm::insimPort);
        QVERIFY(hanging->isListening());
        QVERIFY(program->start());
        QVERIFY(program->waitForConsole("Waiting for InSim..."));
    }
    TRY_VERIFY_WITH_TIMEOUT(program->catchesStopSignals(), 10000);

    QVERIFY(program->signal(signal));
    QVERIFY2(program->finished(0, 5000), program->console().constData());
    QCOMPARE(program->console(), console);
    if (situation == "engaged")
        TRY_VERIFY(standin->closeRequested());
    // The speeds stay as they were: a companion may show them.
    QCOMPARE(ProgramUnderTest::blockBytes().toHex(), blockAfter.toHex());
}

void tst_BlockSafety::crash_data()
{
    QTest::addColumn<int>("signal");
    // Under AddressSanitizer its own handler reports these three and exits 1:
    // the program still dies as it would have without the block's handler.
    QTest::addColumn<bool>("sanitizerReports");
    QTest::newRow("SIGSEGV") << SIGSEGV << true;
    QTest::newRow("SIGBUS") << SIGBUS << true;
    QTest::newRow("SIGFPE") << SIGFPE << true;
    QTest::newRow("SIGILL") << SIGILL << false;
    QTest::newRow("SIGABRT") << SIGABRT << false;
}

void tst_BlockSafety::crash()
{
    QFETCH(int, signal);
    QFETCH(bool, sanitizerReports);

    engageAt25();
    QVERIFY(program->signal(signal));
#ifdef __SANITIZE_ADDRESS__
    if (sanitizerReports)
        QVERIFY2(program->finished(1), program->console().constData());
    else
#else
    Q_UNUSED(sanitizerReports);
#endif
        QVERIFY2(program->endedBySignal(signal), program->console().constData());
    QCOMPARE(ProgramUnderTest::blockBytes().toHex(), offAt25.toHex());
}

void tst_BlockSafety::staleBlockAtStart()
{
    QVERIFY(ProgramUnderTest::leaveBlock(engagedAt25));
    // Nothing listens on the InSim port: the program is still trying when the
    // block is looked at, before it has heard from any simulator.
    QVERIFY(program->start());
    TRY_VERIFY_WITH_TIMEOUT(program->catchesStopSignals(), 10000);
    QCOMPARE(ProgramUnderTest::blockBytes().toHex(), QByteArray(12, '\0').toHex());
    QVERIFY(program->signal(SIGINT));
    QVERIFY(program->finished(0));
}

void tst_BlockSafety::telemetryStops()
{
    engageAt25();
    // The game is paused: no more telemetry, and the pedals go unwatched.
    outgauge->stopStreaming();
    TRY_COMPARE_WITH_TIMEOUT(ProgramUnderTest::block().engaged, 0, 1500);
    TRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(ProgramUnderTest::blockBytes().toHex(), offAt25.toHex());
    QVERIFY(program->waitForConsole("Telemetry stopped: cruise off.\n"));

    // Back in the game: Resume brings the held speed back, as after a pedal.
    telemetry(24.0f);
    outgauge->stream(50);
    TRY_COMPARE(ProgramUnderTest::block().currentSpeed, 24.0f);
    standin->sendClick(2, 1);
    TRY_COMPARE(status(), QString("Cruise: Hold 90 km/h"));
    QCOMPARE(ProgramUnderTest::block().engaged, 1);
    QCOMPARE(ProgramUnderTest::block().targetSpeed, 25.0f);
    QVERIFY(program->signal(SIGINT));
    QVERIFY(program->finished(0));
    QCOMPARE(program->console().count("Telemetry stopped"), 1);
}

void tst_BlockSafety::slowTelemetryKeepsCruise()
{
    engageAt25();
    // Ten datagrams a second, a tenth of what the game sends, for five seconds.
    outgauge->stopStreaming();
    outgauge->stream(10);
    QTest::qWait(5000);
    QCOMPARE(ProgramUnderTest::block().engaged, 1);
    QCOMPARE(status(), QString("Cruise: Hold 90 km/h"));
    QVERIFY(program->signal(SIGINT));
    QVERIFY(program->finished(0));
    QVERIFY2(!program->console().contains("Telemetry stopped"), program->console().constData());
}

QTEST_GUILESS_MAIN(tst_BlockSafety)
#include "tst_blocksafety.moc"
