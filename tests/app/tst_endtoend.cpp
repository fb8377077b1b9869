// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "drivingsession.h"
#include "packets/packettype.h"
#include "process/namedsharedmemory.h"
#include "programfixture.h"
#include "programundertest.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The built program as a separate process, against the stand-in simulator on the
// fixed ports, read through the real shared block. The driving sessions are
// shared with the Windows program's test (DrivingSession).
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void drivingSession();
    void inTheRealGame();
    void withoutSimulator();
    void onlyTheDriversCar();
    void chosenPortsAndForwarding();
    void refusedStartTouchesNothing_data();
    void refusedStartTouchesNothing();
    void commandsFromTheChannel();
    void noTachylineOfThisUser();

private:
    // tachyline --send COMMAND beside the program: its exit code and what it printed.
    struct Sent
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    Sent send(const QString &command, const QProcessEnvironment &environment);

    static CruiseBlockReader::Reading block() { return ProgramUnderTest::block(); }

    ProgramUnderTest *program = nullptr;
    ProgramFixture fixture;
};

void tst_EndToEnd::init()
{
    program = new ProgramUnderTest(this);
    fixture.setUp(*program);
}

void tst_EndToEnd::cleanup()
{
    delete program;
    fixture.tearDown();
}
void tst_EndToEnd::drivingSession()
{
    fixture.session().drive();
}

// What a driver meets in the real game: the panel in the local button area,
// hidden and recalled with SHIFT+B, a typed "/o cc" command answered on the
// driver's screen, and the view switched to another car.
void tst_EndToEnd::inTheRealGame()
{
    StandinInSim *standin = &fixture.standin();
    StandinOutGauge *outgauge = &fixture.outgauge();
    QVERIFY(program->startConnected(*standin));
    TRY_VERIFY(standin->initReceived());
    QCOMPARE(standin->initPacket().mid(6, 2).toHex(), QByteArray("0400")); // ISF_LOCAL
    standin->sendState(StandinInSim::InGame);
    TRY_COMPARE(standin->screen().size(), 3);
    StandinOutGauge::Car car;
    car.speed = 20.0f;
    QVERIFY(outgauge->send(car));
    outgauge->stream(50); // as the game sends it while driven
    TRY_COMPARE(block().currentSpeed, 20.0f);

    // SHIFT+B: the panel goes; a command still works, and puts no button back.
    standin->hideButtons();
    standin->sendTyped("cc 80");
    TRY_COMPARE(standin->localMessages(), QStringList{ "Tachyline: holding 80 km/h" });
    QCOMPARE(block().engaged, 1);
    QCOMPARE(block().targetSpeed, float(80.0 / double(3.6f)));
    VERIFY_ROUND_TRIP(*standin);
    QVERIFY(standin->screen().isEmpty());
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3 }));

    // SHIFT+B again: the whole panel, with the held speed.
    standin->requestButtons();
    TRY_COMPARE(standin->screen().size(), 3);
    QCOMPARE(fixture.status(), QString("Cruise: Hold 80 km/h"));

    // The view switches to another car: cruise goes off as with a pedal.
    car.plid = 2;
    car.speed = 30.0f;
    QVERIFY(outgauge->send(car));
    TRY_COMPARE(block().engaged, 0);
    TRY_COMPARE(fixture.status(), QString("Cruise: off"));
    QCOMPARE(block().targetSpeed, float(80.0 / double(3.6f)));

    // Anything else that starts with cc gets the usage; other programs' lines nothing.
    standin->sendTyped("ccw 80");
    standin->sendTyped("cc please");
    TRY_COMPARE(standin->localMessages().size(), 2);
    QVERIFY(standin->localMessages().last().startsWith("Tachyline: cc 80 holds 80 km/h"));
    QCOMPARE(block().engaged, 0);
    fixture.stop();
}

void tst_EndToEnd::withoutSimulator()
{
    fixture.session().withoutSimulator();
}

// Cruise only on the driver's own car, as the simulator's player list says:
// Set while viewing someone else's car engages nothing; on the driver's own
// it does; the driver's car goes to the pits and the block says off by the
// time the program has handled that.
void tst_EndToEnd::onlyTheDriversCar()
{
    StandinInSim *standin = &fixture.standin();
    StandinOutGauge *outgauge = &fixture.outgauge();
    standin->setPlayers({ { 1, StandinInSim::Local }, { 2, StandinInSim::Remote } });
    QVERIFY(program->startConnected(*standin));
    TRY_COMPARE(standin->playerListRequests(), 1);
    standin->sendState(StandinInSim::InGame);
    TRY_COMPARE(standin->screen().size(), 3);

    StandinOutGauge::Car someoneElses;
    someoneElses.plid = 2;
    someoneElses.speed = 30.0f;
    QVERIFY(outgauge->send(someoneElses));
    outgauge->stream(100);
    TRY_COMPARE(block().currentSpeed, 30.0f);
    standin->sendClick(3, LFSPackets::ISB_LMB); // Set
    standin->sendTyped("cc 80");
    VERIFY_ROUND_TRIP(*standin);
    QCOMPARE(block().engaged, 0);
    QCOMPARE(fixture.status(), QString("Cruise: off"));
    QCOMPARE(standin->localMessages(), QStringList{ "Tachyline: that is not your car" });

    outgauge->stopStreaming();
    StandinOutGauge::Car own;
    own.speed = 25.0f;
    QVERIFY(outgauge->send(own));
    outgauge->stream(100);
    TRY_COMPARE(block().currentSpeed, 25.0f);
    standin->sendClick(3, LFSPackets::ISB_LMB);
    TRY_COMPARE(fixture.status(), QString("Cruise: Hold 90 km/h"));
    QCOMPARE(block().engaged, 1);

    standin->sendToPits(1);
    VERIFY_ROUND_TRIP(*standin);
    QCOMPARE(block().engaged, 0);
    QCOMPARE(block().targetSpeed, 25.0f); // kept, as after a pedal
    TRY_COMPARE(fixture.status(), QString("Cruise: off"));
    fixture.stop();
}

// Ports of the driver's choosing, and every datagram passed on, unchanged and
// in order, to a dashboard's socket while the block follows them; a second
// target that refuses them is said once and disturbs nothing.
void tst_EndToEnd::chosenPortsAndForwarding()
{
    StandinInSim standin;
    QVERIFY(standin.listen(LFSComm::simulatorAddress(), 0));
    QUdpSocket telemetryPort; // to learn a free port, then free it for the program
    QVERIFY(telemetryPort.bind(LFSComm::simulatorAddress(), 0));
    const quint16 outgaugePort = telemetryPort.localPort();
    telemetryPort.close();
    QUdpSocket dashboard;
    QVERIFY(dashboard.bind(LFSComm::simulatorAddress(), 0));
    QUdpSocket gone; // a port nobody listens on once this is closed
    QVERIFY(gone.bind(LFSComm::simulatorAddress(), 0));
    const quint16 gonePort = gone.localPort();
    gone.close();

    QVERIFY(program->start(QStringList{ "--insim-port", QString::number(standin.port()), "--outgauge-port",
        QString::number(outgaugePort), "--forward-outgauge", QStringLiteral("127.0.0.1:%1").arg(gonePort),
        "--forward-outgauge", QStringLiteral("127.0.0.1:%1").arg(dashboard.localPort()) }));
    QVERIFY2(program->waitForConsole("InSim connected.\n"), program->console().constData());
    TRY_VERIFY(standin.hasClient());

    StandinOutGauge sender(LFSComm::simulatorAddress(), outgaugePort);
    QList<QByteArray> sent;
    StandinOutGauge::Car car;
    for (int i = 0; i < 200; ++i) {
        car.speed = float(i);
        car.time = quint32(i);
        sent << (i % 2 ? StandinOutGauge::datagramWithId(car, quint32(1000 + i)) : StandinOutGauge::datagram(car));
    }
    // "InSim connected." comes from the event loop, after the telemetry port was bound.
    for (const QByteArray &datagram : sent)
        QVERIFY(sender.sendRaw(datagram));
    QList<QByteArray> passedOn;
    TRY_VERIFY([&] {
        while (dashboard.hasPendingDatagrams())
            passedOn << dashboard.receiveDatagram().data();
        return passedOn.size() >= int(sent.size());
    }());
    QCOMPARE(passedOn.size(), sent.size());
    for (int i = 0; i < passedOn.size(); ++i)
        QCOMPARE(passedOn.at(i).toHex(), sent.at(i).toHex());
    TRY_COMPARE(block().currentSpeed, 199.0f);

    QVERIFY(program->signal(SIGINT));
    QVERIFY2(program->finished(0), program->console().constData());
    QCOMPARE(program->console().count("Cannot pass telemetry on to"), 1);
    QVERIFY2(program->console().contains(
                 QStringLiteral("Cannot pass telemetry on to 127.0.0.1:%1: ").arg(gonePort).toLatin1()),
        program->console().constData());
}

// clang-format off
void tst_EndToEnd::refusedStartTouchesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file"); // a settings file named with --config; empty: none
    QTest::addColumn<QByteArray>("console");

    QTest::newRow("an unknown option") << QStringList{ "--frobnicate" } << QString()
        << QByteArray("tachyline: Unknown option 'frobnicate'.\nUsage: tachyline [options]; tachyline --help says which\n");
    QTest::newRow("a bad value in the file") << QStringList() << "units = furlongs per fortnight\n"
        << QByteArray("tachyline: FILE:1: units: \"furlongs per fortnight\" is not kmh, mph or game\n");
    QTest::newRow("a line of the file that is no setting") << QStringList() << "units = mph\ninsim-port 30001\n"
        << QByteArray("tachyline: FILE:2: not KEY = VALUE (there is no = on this line)\n");
    QTest::newRow("the telemetry passed on to itself") << QStringList{ "--forward-outgauge", "localhost:30000" } << QString()
        << QByteArray("tachyline: --forward-outgauge: \"localhost:30000\" is Tachyline's own telemetry port: every datagram "
                      "would come back to it\nUsage: tachyline [options]; tachyline --help says which\n");
}
// clang-format on

// Bad input is refused before anything starts: exit code 2, and an engaged
// block written by someone else stays exactly as it was; nothing connects,
// nothing is bound.
void tst_EndToEnd::refusedStartTouchesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QByteArray, console);

    QTemporaryDir dir;
    const QString path = dir.filePath("tachyline.ini");
    if (!file.isEmpty()) {
        QFile settings(path);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(file.toUtf8());
        arguments << "--config" << path;
    }
    const QByteArray left = QByteArray::fromHex("0000c8410000c84101000700");
    QVERIFY(ProgramUnderTest::leaveBlock(left));
    QVERIFY(fixture.standin().listen(LFSComm::simulatorAddress(), LFSComm::insimPort));

    QVERIFY(program->start(arguments));
    QVERIFY2(program->finished(2), program->console().constData());
    QCOMPARE(program->console(), QByteArray(console).replace("FILE", path.toLocal8Bit()));
    QCOMPARE(ProgramUnderTest::blockBytes().toHex(), left.toHex());
    QCoreApplication::processEvents();
    QCOMPARE(fixture.standin().connectionsOffered(), 0);
    QUdpSocket telemetryPort;
    QVERIFY(telemetryPort.bind(LFSComm::simulatorAddress(), LFSComm::outgaugePort));
}

QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"

tst_EndToEnd::Sent tst_EndToEnd::send(const QString &command, const QProcessEnvironment &environment)
{
    QProcess sender;
    sender.setProcessEnvironment(environment);
    sender.start(TACHYLINE_EXECUTABLE, { "--send", command });
    Sent sent;
    if (!sender.waitForFinished(10000))
        return sent;
    sent.exitCode = sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
    sent.out = QString::fromUtf8(sender.readAllStandardOutput());
    sent.err = QString::fromUtf8(sender.readAllStandardError());
    return sent;
}

// Commands through the channel go through the cruise core as typed ones do:
// the same rules, the same block, the status button; a refusal on the driver's
// screen too, where a hotkey's answer is read by nobody.
void tst_EndToEnd::commandsFromTheChannel()
{
    StandinInSim *standin = &fixture.standin();
    QVERIFY(program->startConnected(*standin));
    const QProcessEnvironment environment = program->environment();

    Sent sent = send("cc set", environment);
    QCOMPARE(sent.exitCode, 1);
    QCOMPARE(sent.out, QString("Tachyline: not in the game\n"));
    TRY_COMPARE(standin->localMessages(), QStringList{ "Tachyline: not in the game" });

    standin->sendState(StandinInSim::InGame);
    TRY_COMPARE(standin->screen().size(), 3);
    StandinOutGauge::Car car;
    car.speed = 20.0f;
    QVERIFY(fixture.outgauge().send(car));
    fixture.outgauge().stream(50);
    TRY_COMPARE(block().currentSpeed, 20.0f);

    sent = send("cc set", environment);
    QCOMPARE(sent.exitCode, 0);
    QCOMPARE(sent.out, QString("Tachyline: holding 72 km/h\n"));
    QCOMPARE(block().engaged, 1);
    QCOMPARE(block().targetSpeed, 20.0f);
    TRY_COMPARE(fixture.status(), QString("Cruise: Hold 72 km/h"));
    sent = send("cc accel large", environment);
    QCOMPARE(sent.out, QString("Tachyline: holding 82 km/h\n"));
    QCOMPARE(block().targetSpeed, 20.0f + 2.7778f);
    TRY_COMPARE(fixture.status(), QString("Cruise: Hold 82 km/h"));
    sent = send("cc off", environment);
    QCOMPARE(sent.exitCode, 0);
    QCOMPARE(sent.out, QString("Tachyline: cruise off\n"));
    QCOMPARE(block().engaged, 0);
    TRY_COMPARE(fixture.status(), QString("Cruise: off"));
    // Only the refusal went to the screen: the status button says the rest.
    QCOMPARE(standin->localMessages(), QStringList{ "Tachyline: not in the game" });

    sent = send("please", environment);
    QCOMPARE(sent.exitCode, 1);
    QVERIFY2(sent.out.startsWith("Tachyline: cc 80 holds 80 km/h"), qPrintable(sent.out));
    fixture.stop();
    // Gone: the socket with it.
    sent = send("cc on", environment);
    QCOMPARE(sent.exitCode, 2);
    QVERIFY2(sent.err.startsWith("No Tachyline is running for this user"), qPrintable(sent.err));
    QVERIFY(sent.out.isEmpty());
}

// Another user's Tachyline is not this user's: a command finds none (exit 2),
// whether it looks in its own runtime folder or is pointed at the other's.
void tst_EndToEnd::noTachylineOfThisUser()
{
    const passwd *nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        QSKIP("needs root, and a user nobody to run Tachyline as: another user's Tachyline is not tried here");
    QTemporaryDir reachable; // the build may sit in root's home, which nobody cannot enter
    const QString copy = reachable.filePath("tachyline");
    QVERIFY(QFile::copy(TACHYLINE_EXECUTABLE, copy));
    QCOMPARE(chmod(QFile::encodeName(reachable.path()).constData(), 0755), 0);
    program->setExecutable(copy);
    program->runAs(nobody->pw_uid, nobody->pw_gid);
    QVERIFY(program->startConnected(fixture.standin()));
    const QProcessEnvironment theirs = program->environment();
    QVERIFY(QFileInfo::exists(theirs.value("XDG_RUNTIME_DIR") + "/tachyline.socket"));

    QTemporaryDir mine;
    QProcessEnvironment environment = theirs;
    environment.insert("XDG_RUNTIME_DIR", mine.path());
    Sent sent = send("cc 80", environment);
    QCOMPARE(sent.exitCode, 2);
    QVERIFY2(sent.err.startsWith("No Tachyline is running for this user"), qPrintable(sent.err));
    sent = send("cc 80", theirs);
    QCOMPARE(sent.exitCode, 2);
    QVERIFY2(sent.err.contains("is not a folder of this user's"), qPrintable(sent.err));
    fixture.stop();
}
