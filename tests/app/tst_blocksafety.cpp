// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "cruise/cruisecontrol.h"
#include "drivingsession.h"
#include "fulllistener.h"
#include "packets/packettype.h"
#include "process/namedsharedmemory.h"
#include "programfixture.h"
#include "programundertest.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "terminalprogram.h"
#include "trywait.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <limits>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

// The companion holds the car's speed while the block says "engaged" and its
// beat moves: the real program must stop saying so whenever nothing watches
// the pedals any more. Every way out, every signal, a console that takes no
// output, telemetry that stops or cannot be read, a stale block at start-up, a
// second instance, and the beat itself.
class tst_BlockSafety : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void waysOut_data();
    void waysOut();
    void everySignal_data();
    void everySignal();
    void stackOverflow();
    void stoppedAndContinued_data();
    void stoppedAndContinued();
    void blockLeftBehind_data();
    void blockLeftBehind();
    void stopDuringSlowStartUp();
    void stopWhileConsoleTakesNoOutput();
    void lossAndBrakeWhileConsoleTakesNoOutput();
    void telemetryStops();
    void slowTelemetryKeepsCruise();
    void passedOnTelemetryComingBack();
    void unreadableTelemetryDropsCruise();
    void commandsOnStaleTelemetry();
    void beatWhileEngaged_data();
    void beatWhileEngaged();
    void secondInstance();

private:
    void engageAt25();
    void engageAt25WithOutputStopped(TerminalProgram &inTerminal);
    void telemetry(float speed, float brake = 0.0f) { fixture.telemetry(speed, brake); }
    QString status() const { return fixture.status(); }
    // The block but its beat, in hex.
    static QByteArray state() { return CruiseBlockReader::stateBytes(ProgramUnderTest::blockBytes()).toHex(); }
    // How long the beat stood still at most while the block was watched for ms.
    static qint64 longestStillBeat(int ms);

    ProgramUnderTest *program = nullptr;
    ProgramFixture fixture;
    StandinInSim *standin = nullptr;
    StandinOutGauge *outgauge = nullptr;
};

using LFSPackets::ISB_LMB;

namespace {
// The block but its beat: 25.0, 25.0, engaged, the zero byte.
const QByteArray engagedAt25 = "0000c841"
                               "0000c841"
                               "0100";
const QByteArray offAt25 = "0000c841"
                           "0000c841"
                           "0000";
const QByteArray allOff = QByteArray(10, '\0').toHex();

QProcessEnvironment preloaded(const char *library)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", library);
    // Under AddressSanitizer the preloaded library comes before its runtime; that is fine here.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    return env;
}
} // namespace

void tst_BlockSafety::initTestCase()
{
    // Signals that end a process dump its core by default: not here.
    const rlimit noCore = { 0, 0 };
    QCOMPARE(setrlimit(RLIMIT_CORE, &noCore), 0);
    // A signal this process was started to ignore would stay ignored in the
    // program; the table below is about what the program does with each.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            ::signal(signal, SIG_DFL);
    }
}

void tst_BlockSafety::init()
{
    program = new ProgramUnderTest(this);
    fixture.setUp(*program);
    standin = &fixture.standin();
    outgauge = &fixture.outgauge();
}

void tst_BlockSafety::cleanup()
{
    // A program stopped by a row that failed must go on to its end.
    program->signal(SIGCONT);
    delete program;
    fixture.tearDown();
}

// Connected, in the game, driving at 25 m/s with telemetry flowing as the game
// sends it; Set.
void tst_BlockSafety::engageAt25()
{
    fixture.session().startEngaged(25.0f);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(status(), QString("Cruise: Hold 90 km/h"));
    QCOMPARE(state(), engagedAt25);
}

// Engaged in a terminal, then Ctrl+S: no line gets out from here on.
void tst_BlockSafety::engageAt25WithOutputStopped(TerminalProgram &inTerminal)
{
    DrivingSession(inTerminal, *standin, *outgauge).startEngaged(25.0f);
    if (QTest::currentTestFailed())
        return;
    inTerminal.keyboard().suspendOutput();
    QTest::qWait(100); // the key reaches the terminal
}

qint64 tst_BlockSafety::longestStillBeat(int ms)
{
    // Only what was seen counts: the same beat seen at two moments stood still
    // at least that long, however late this process was to look.
    QElapsedTimer clock;
    clock.start();
    quint16 beat = ProgramUnderTest::block().beat;
    qint64 firstSeen = 0;
    qint64 longest = 0;
    while (clock.elapsed() < ms) {
        QTest::qWait(1);
        const quint16 now = ProgramUnderTest::block().beat;
        if (now != beat) {
            beat = now;
            firstSeen = clock.elapsed();
        }
        longest = std::max(longest, clock.elapsed() - firstSeen);
    }
    return longest;
}

// clang-format off
void tst_BlockSafety::waysOut_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QByteArray>("console");
    QTest::addColumn<QByteArray>("blockAfter");

    const QByteArray connected = ProgramDriver::defaultsLine + QByteArray("Waiting for InSim...\nInSim connected.\nOgComm disposed\n");
    const QByteArray waiting = ProgramDriver::defaultsLine + QByteArray("Waiting for InSim...\nCannot connect to InSim: \"Connection refused\"\nOgComm disposed\n");
    const QByteArray attempting = ProgramDriver::defaultsLine + QByteArray("Waiting for InSim...\nOgComm disposed\n");
    const QByteArray anything; // not looked at: how far it got depends on the moment
    const struct { int signal; const char *name; } signals_[] = {
        { SIGINT, "SIGINT" }, { SIGTERM, "SIGTERM" }, { SIGHUP, "SIGHUP (terminal closed)" } };
    for (const auto &s : signals_) {
        QTest::addRow("%s while engaged", s.name) << s.signal << "engaged" << connected << offAt25;
        QTest::addRow("%s while waiting for the simulator", s.name) << s.signal << "waiting" << waiting << allOff;
        QTest::addRow("%s during a start-up attempt that hangs", s.name) << s.signal << "attempting" << attempting << allOff;
        QTest::addRow("%s as soon as it catches it", s.name) << s.signal << "starting" << anything << allOff;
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
    QVERIFY(ProgramUnderTest::leaveBlock(QByteArray::fromHex(engagedAt25 + "0000")));
    std::unique_ptr<FullListener> hanging;
    if (situation == "engaged") {
        engageAt25();
    } else if (situation == "waiting") {
        QVERIFY(program->start());
        QVERIFY(program->waitForConsole("Cannot connect to InSim:"));
    } else if (situation == "attempting") {
        hanging = std::make_unique<FullListener>(LFSComm::insimPort);
        QVERIFY(hanging->isListening());
        QVERIFY(program->start());
        QVERIFY(program->waitForConsole("Waiting for InSim..."));
    } else {
        QVERIFY(program->start());
    }
    TRY_VERIFY_WITH_TIMEOUT(program->catchesStopSignals(), 10000);

    QVERIFY(program->signal(signal));
    // Not minutes, whatever it was doing: as soon as the stop is seen.
    QVERIFY2(program->finished(0, 5000), program->console().constData());
    if (!console.isNull())
        QCOMPARE(program->console(), console);
    if (situation == "engaged")
        fixture.session().expectStoppedWhileEngaged(25.0f);
    // The speeds stay as they were: a companion may show them.
    QCOMPARE(state(), blockAfter);
}

// clang-format off
void tst_BlockSafety::everySignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("suspends");
    // Under AddressSanitizer its own handler reports these three and exits 1:
    // the program still dies as it would have without the block's handler.
    QTest::addColumn<bool>("sanitizerReports");

    const struct { const char *name; int signal; bool suspends; bool sanitizerReports; } rows[] = {
        { "SIGTSTP (Ctrl+Z)", SIGTSTP, true, false },
        { "SIGTTIN", SIGTTIN, true, false },
        { "SIGTTOU", SIGTTOU, true, false },
        { "SIGQUIT (Ctrl+\\)", SIGQUIT, false, false },
        { "SIGSEGV", SIGSEGV, false, true },
        { "SIGBUS", SIGBUS, false, true },
        { "SIGFPE", SIGFPE, false, true },
        { "SIGILL", SIGILL, false, false },
        { "SIGABRT", SIGABRT, false, false },
        { "SIGTRAP", SIGTRAP, false, false },
        { "SIGSYS", SIGSYS, false, false },
        { "SIGUSR1", SIGUSR1, false, false },
        { "SIGUSR2", SIGUSR2, false, false },
        { "SIGALRM", SIGALRM, false, false },
        { "SIGXCPU", SIGXCPU, false, false },
        { "SIGXFSZ", SIGXFSZ, false, false },
        { "SIGVTALRM", SIGVTALRM, false, false },
        { "SIGPROF", SIGPROF, false, false },
        { "SIGIO", SIGIO, false, false },
        { "SIGPWR", SIGPWR, false, false },
        { "SIGSTKFLT", SIGSTKFLT, false, false },
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.signal << row.suspends << row.sanitizerReports;
    QTest::newRow("SIGRTMIN") << int(SIGRTMIN) << false << false;
    QTest::newRow("SIGRTMIN+7") << int(SIGRTMIN + 7) << false << false;
    QTest::newRow("SIGRTMAX") << int(SIGRTMAX) << false << false;
}
// clang-format on

// Engaged, then a signal: one that ends a process ends it as it would have,
// with the block off first; a terminal stop switches cruise off as a pedal
// does (on the screen before the process stops), and the program carries on
// after SIGCONT with cruise off until Resume.
void tst_BlockSafety::everySignal()
{
    QFETCH(int, signal);
    QFETCH(bool, suspends);
    QFETCH(bool, sanitizerReports);

    engageAt25();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(program->signal(signal));

    if (!suspends) {
#ifdef __SANITIZE_ADDRESS__
        if (sanitizerReports)
            QVERIFY2(program->finished(1), program->console().constData());
        else
#else
        Q_UNUSED(sanitizerReports);
#endif
            QVERIFY2(program->endedBySignal(signal), program->console().constData());
        QCOMPARE(state(), offAt25);
        return;
    }

    TRY_COMPARE(program->probe().state(), 'T');
    QCOMPARE(state(), offAt25);
    // Out before the process stopped: the stand-in reads it while it still is.
    TRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(program->probe().state(), 'T');
    QVERIFY2(program->waitForConsole("Suspended: cruise off.\n"), program->console().constData());

    QVERIFY(program->signal(SIGCONT));
    TRY_VERIFY(program->probe().state() != 'T');
    QCOMPARE(state(), offAt25);
    // Resume needs telemetry seen within the last second, and the datagrams
    // of the stop may still be queued.
    outgauge->stopStreaming();
    telemetry(24.0f);
    outgauge->stream(20);
    TRY_COMPARE(ProgramUnderTest::block().currentSpeed, 24.0f);
    standin->sendClick(2, ISB_LMB); // Resume
    TRY_COMPARE(status(), QString("Cruise: Hold 90 km/h"));
    QCOMPARE(ProgramUnderTest::block().engaged, 1);
    QCOMPARE(ProgramUnderTest::block().targetSpeed, 25.0f);
    QVERIFY(program->signal(SIGINT));
    QVERIFY2(program->finished(0), program->console().constData());
    QCOMPARE(program->console(),
        QByteArray(ProgramDriver::defaultsLine)
            + QByteArray("Waiting for InSim...\nInSim connected.\nSuspended: cruise off.\nOgComm disposed\n"));
}

void tst_BlockSafety::stoppedAndContinued_data()
{
    QTest::addColumn<bool>("following");
    QTest::newRow("following off") << false;
    QTest::newRow("following on") << true;
}

// Engaged, then SIGSTOP (which no handler sees) for longer than the positions
// and the telemetry may lapse, then SIGCONT: the stop is the reason, said once
// on the console, and nothing else is blamed on the screen.
void tst_BlockSafety::stoppedAndContinued()
{
    QFETCH(bool, following);

    engageAt25();
    if (QTest::currentTestFailed())
        return;
    if (following) {
        standin->setCars({ { 1, 100.0, 100.0, 25.0, 0 } });
        standin->sendTyped("cc follow 2");
        TRY_VERIFY(standin->positionRequests() >= 5);
    }
    const int messagesBefore = int(standin->localMessages().size());
    QVERIFY(program->signal(SIGSTOP));
    TRY_COMPARE(program->probe().state(), 'T');
    QTest::qWait(int(CruiseControl::telemetryTimeoutMs) + 500);
    QVERIFY(program->signal(SIGCONT));
    QVERIFY2(program->waitForConsole("Continued after a stop: cruise off.\n"), program->console().constData());
    TRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(state(), offAt25);
    QTest::qWait(300); // anything else it had to say
    QVERIFY(program->signal(SIGINT));
    QVERIFY2(program->finished(0), program->console().constData());
    QCOMPARE(program->console().count("Continued after a stop"), 1);
    QVERIFY2(!program->console().contains("Telemetry stopped"), program->console().constData());
    const QStringList said = standin->localMessages().mid(messagesBefore);
    QVERIFY2(said.isEmpty(), qPrintable(said.join('\n')));
}

// A crash by a stack that overflowed: the handler runs on a stack of its own.
void tst_BlockSafety::stackOverflow()
{
    QProcessEnvironment env = preloaded(OVERFLOW_LIBRARY);
    QVERIFY(standin->listen(LFSComm::simulatorAddress(), LFSComm::insimPort));
    QVERIFY(program->start(env));
    QVERIFY(program->waitForConsole("InSim connected.\n"));
    standin->sendState(StandinInSim::InGame);
    TRY_COMPARE(standin->screen().size(), 3);
    telemetry(25.0f);
    outgauge->stream(20);
    TRY_COMPARE(ProgramUnderTest::block().currentSpeed, 25.0f);
    standin->sendClick(3, ISB_LMB); // Set
    TRY_COMPARE(state(), engagedAt25);

    outgauge->stopStreaming();
    QVERIFY(outgauge->sendRaw(QByteArray("OVERFLOW").leftJustified(92, '\0')));
#ifdef __SANITIZE_ADDRESS__
    QVERIFY2(program->finished(1), program->console().constData());
#else
    QVERIFY2(program->endedBySignal(SIGSEGV), program->console().constData());
#endif
    QCOMPARE(state(), offAt25);
}

// clang-format off
void tst_BlockSafety::blockLeftBehind_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mode");

    QTest::newRow("engaged, by a run that was killed") << QByteArray::fromHex(engagedAt25 + "0000") << 0600;
    // Left by a companion, say: used, but narrowed to this user alone.
    QTest::newRow("open to others") << QByteArray("left behind!") << 0666;
}
// clang-format on

// A block of this user's left by an earlier run or a companion is used and
// cleared before anything else happens.
void tst_BlockSafety::blockLeftBehind()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, mode);

    QVERIFY(ProgramUnderTest::leaveBlock(bytes, mode));
    // Nothing listens on the InSim port: the program is still trying when the
    // block is looked at, before it has heard from any simulator.
    QVERIFY(program->start());
    TRY_COMPARE(state(), allOff);
    struct stat st;
    QCOMPARE(stat((std::string("/dev/shm/") + cruiseBlockName).c_str(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QVERIFY(program->signal(SIGINT));
    QVERIFY(program->finished(0));
}

// Qt's start-up made slow: the block left engaged by a killed run is off, and
// a stop is taken, before it is over.
void tst_BlockSafety::stopDuringSlowStartUp()
{
    QVERIFY(ProgramUnderTest::leaveBlock(QByteArray::fromHex(engagedAt25 + "0000")));
    QVERIFY(program->start(preloaded(SLOWLOCALE_LIBRARY)));
    TRY_VERIFY_WITH_TIMEOUT(program->catchesStopSignals() && state() == allOff, 1500);
    QVERIFY(program->signal(SIGTERM));
    QVERIFY2(program->finished(0), program->console().constData());
    QCOMPARE(state(), allOff);
}

// Ctrl+S in Tachyline's terminal: no line gets out, and a stop still switches
// the block off at once and ends the program.
void tst_BlockSafety::stopWhileConsoleTakesNoOutput()
{
    TerminalProgram inTerminal;
    engageAt25WithOutputStopped(inTerminal);
    if (QTest::currentTestFailed())
        return;

    QVERIFY(inTerminal.signal(SIGTERM));
    TRY_COMPARE_WITH_TIMEOUT(state(), offAt25, 1000);
    QVERIFY2(inTerminal.finished(0, 5000), inTerminal.console().constData());
    DrivingSession(inTerminal, *standin, *outgauge).expectStoppedWhileEngaged(25.0f);
}

// The game quits while the terminal takes no output, and the driver brakes:
// cruise goes off at once, and the telemetry is still read.
void tst_BlockSafety::lossAndBrakeWhileConsoleTakesNoOutput()
{
    TerminalProgram inTerminal;
    engageAt25WithOutputStopped(inTerminal);
    if (QTest::currentTestFailed())
        return;

    standin->closeClient();
    TRY_COMPARE_WITH_TIMEOUT(ProgramUnderTest::block().engaged, 0, 1000);
    outgauge->stopStreaming();
    telemetry(20.0f, 0.8f);
    telemetry(19.0f, 0.8f);
    TRY_COMPARE_WITH_TIMEOUT(ProgramUnderTest::block().currentSpeed, 19.0f, 1000);

    inTerminal.keyboard().resumeOutput();
    QVERIFY2(inTerminal.waitForConsole("InSim connection lost: "), inTerminal.console().constData());
    QVERIFY2(inTerminal.stop(), inTerminal.console().constData());
}

void tst_BlockSafety::telemetryStops()
{
    engageAt25();
    // The game is paused: no more telemetry, and the pedals go unwatched.
    outgauge->stopStreaming();
    TRY_COMPARE_WITH_TIMEOUT(ProgramUnderTest::block().engaged, 0, 1500);
    TRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(state(), offAt25);
    QVERIFY(program->waitForConsole("Telemetry stopped: cruise off.\n"));

    // Back in the game: Resume brings the held speed back, as after a pedal.
    telemetry(24.0f);
    outgauge->stream(50);
    TRY_COMPARE(ProgramUnderTest::block().currentSpeed, 24.0f);
    standin->sendClick(2, ISB_LMB);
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
    // Judged on what was sent: a busy machine may hold this process up for
    // longer than the watchdog's second, and then cruise rightly goes off.
    const qint64 gap = outgauge->longestStreamGapMs();
    if (gap > CruiseControl::telemetryTimeoutMs - 200)
        QSKIP(qPrintable(QStringLiteral("the sender itself stood still for %1 ms: nothing to judge").arg(gap)));
    QCOMPARE(ProgramUnderTest::block().engaged, 1);
    QCOMPARE(status(), QString("Cruise: Hold 90 km/h"));
    QVERIFY(program->signal(SIGINT));
    QVERIFY(program->finished(0));
    QVERIFY2(!program->console().contains("Telemetry stopped"), program->console().constData());
}

// Telemetry passed on to a dashboard that sends it back to Tachyline's port (a
// loop that the settings cannot see): what comes back is not read, so the
// game's last datagram is the last one that counts, and a brake is not
// repeated for ever either.
void tst_BlockSafety::passedOnTelemetryComingBack()
{
    QUdpSocket relay;
    QVERIFY(relay.bind(LFSComm::simulatorAddress(), 0));
    int relayed = 0;
    connect(&relay, &QUdpSocket::readyRead, this, [&] {
        while (relay.hasPendingDatagrams()) {
            const QNetworkDatagram datagram = relay.receiveDatagram();
            relay.writeDatagram(datagram.data(), LFSComm::simulatorAddress(), LFSComm::outgaugePort);
            ++relayed;
        }
    });
    program->setArguments({ "--forward-outgauge", LFSComm::endpointText(relay.localPort()) });
    engageAt25();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(relayed > 0);

    // The game stops: off within the watchdog's second, however much goes round.
    outgauge->stopStreaming();
    QElapsedTimer sinceLast;
    sinceLast.start();
    TRY_COMPARE_WITH_TIMEOUT(ProgramUnderTest::block().engaged, 0, 3000);
    QVERIFY2(sinceLast.elapsed() < CruiseControl::telemetryTimeoutMs + 500,
        qPrintable(QStringLiteral("off %1 ms after the last datagram").arg(sinceLast.elapsed())));
    QVERIFY(program->waitForConsole("Telemetry stopped: cruise off.\n"));
    const int afterStop = relayed;
    QTest::qWait(300);
    QVERIFY2(relayed <= afterStop + 1, "datagrams still go round");

    // Back in the game: one brake drops cruise once, and Resume holds again.
    telemetry(24.0f);
    outgauge->stream(100);
    TRY_COMPARE(ProgramUnderTest::block().currentSpeed, 24.0f);
    standin->sendClick(2, ISB_LMB); // Resume
    TRY_COMPARE(ProgramUnderTest::block().engaged, 1);
    outgauge->stopStreaming();
    telemetry(24.0f, 0.8f);
    TRY_COMPARE(ProgramUnderTest::block().engaged, 0);
    telemetry(24.0f);
    outgauge->stream(100);
    standin->sendClick(2, ISB_LMB);
    TRY_COMPARE(status(), QString("Cruise: Hold 90 km/h"));
    QTest::qWait(300);
    QCOMPARE(ProgramUnderTest::block().engaged, 1);
    QVERIFY(program->stop());
    QCOMPARE(program->console().count("Telemetry passed on came back to the telemetry port"), 1);
}

// Datagrams of the held car go on coming, but speed and pedals are not numbers:
// they show nothing, and cruise goes off as if they had stopped.
void tst_BlockSafety::unreadableTelemetryDropsCruise()
{
    engageAt25();
    outgauge->stopStreaming();
    StandinOutGauge::Car unreadable;
    unreadable.speed = unreadable.brake = unreadable.clutch = std::numeric_limits<float>::quiet_NaN();
    QVERIFY(outgauge->send(unreadable));
    outgauge->stream(100);
    TRY_COMPARE_WITH_TIMEOUT(ProgramUnderTest::block().engaged, 0, 1500);
    TRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(state(), offAt25);
    QVERIFY(program->waitForConsole("Telemetry stopped: cruise off.\n"));
    QVERIFY(program->stop());
}

// Set, Resume and the commands while the last datagram is older than a second:
// refused, and the typed ones say why.
void tst_BlockSafety::commandsOnStaleTelemetry()
{
    engageAt25();
    outgauge->stopStreaming();
    QVERIFY(program->waitForConsole("Telemetry stopped: cruise off.\n"));
    const qsizetype sends = standin->buttonOrder().size();

    standin->sendClick(2, ISB_LMB); // Resume
    standin->sendClick(3, ISB_LMB); // Set
    standin->sendTyped("cc 80");
    standin->sendTyped("cc on");
    VERIFY_ROUND_TRIP(*standin);
    QCOMPARE(standin->localMessages(), (QStringList{ "Tachyline: no telemetry", "Tachyline: no telemetry" }));
    QCOMPARE(standin->buttonOrder().size(), sends);
    QCOMPARE(status(), QString("Cruise: off"));
    QCOMPARE(state(), offAt25);
    QVERIFY(program->stop());
}

// clang-format off
void tst_BlockSafety::beatWhileEngaged_data()
{
    QTest::addColumn<int>("rate");
    QTest::newRow("telemetry at 100 Hz") << 100;
    QTest::newRow("telemetry at 4 Hz") << 4;
}
// clang-format on

// While engaged the beat never stands still for 100 ms, however slowly the
// telemetry comes; while off nothing wakes the program to move it.
void tst_BlockSafety::beatWhileEngaged()
{
    QFETCH(int, rate);

    engageAt25();
    outgauge->stopStreaming();
    outgauge->stream(rate);
    const qint64 still = longestStillBeat(3000);
    QVERIFY2(still < 100, qPrintable(QStringLiteral("the beat stood still for %1 ms").arg(still)));
    QCOMPARE(ProgramUnderTest::block().engaged, 1);

    outgauge->stopStreaming();
    standin->sendClick(1, ISB_LMB); // off
    TRY_COMPARE(status(), QString("Cruise: off"));
    QTest::qWait(1200); // the watchdog's last look
    const quint16 beat = ProgramUnderTest::block().beat;
    const qint64 switches = program->probe().contextSwitches();
    QTest::qWait(1000);
    QCOMPARE(ProgramUnderTest::block().beat, beat);
    QCOMPARE(program->probe().contextSwitches(), switches);
    QVERIFY(program->stop());
}

// A second Tachyline while the first drives: it says so and goes, before it
// touches the block or connects anywhere.
void tst_BlockSafety::secondInstance()
{
    engageAt25();
    ProgramUnderTest second;
    QVERIFY(second.start());
    // The first one's beat goes on from where it was, never from a new start.
    quint16 beat = ProgramUnderTest::block().beat;
    bool untouched = true;
    QElapsedTimer clock;
    clock.start();
    while (second.running() && clock.elapsed() < 10000) {
        QTest::qWait(2);
        const CruiseBlockReader::Reading now = ProgramUnderTest::block();
        untouched = untouched && now.engaged == 1 && quint16(now.beat - beat) < 1000;
        beat = now.beat;
    }
    QVERIFY2(second.finished(1, 1000), second.console().constData());
    QCOMPARE(second.console(), QByteArray("Tachyline is already running.\n"));
    QVERIFY(untouched);
    QCOMPARE(state(), engagedAt25);
    VERIFY_ROUND_TRIP(*standin);
    QCOMPARE(standin->connectionsOffered(), 1);
    QVERIFY(program->stop());
}

QTEST_GUILESS_MAIN(tst_BlockSafety)
#include "tst_blocksafety.moc"
