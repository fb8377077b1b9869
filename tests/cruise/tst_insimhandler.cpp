#include "app/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "cruise/insimhandler.h"
#include "cruise/oghandler.h"
#include "cruiseblockreader.h"
#include "packets/packettype.h"
#include "standininsim.h"
#include "trywait.h"

#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <memory>

using namespace LFSPackets;

// The cruise panel against a stand-in simulator on the fixed InSim port, with a
// 12-byte buffer as the shared block.
class tst_InSimHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startSendsInitPacket();
    void adminPasswordSetting();
    void panelShownOnce();
    void panelOnlyForTheInGameBit_data();
    void panelOnlyForTheInGameBit();
    void leavingHidesPanelAndSwitchesOff();
    void commands_data();
    void commands();
    void statusNumbers_data();
    void statusNumbers();
    void typedCommands_data();
    void typedCommands();
    void resumedCruiseBelongsToTheNewCar();
    void connectionLostAndRegained();
    void noSimulator();

private:
    void startAfresh(bool simulatorListening);
    void step(const QString &what);
    bool roundTrip();
    CruiseBlockReader::Reading block() const;
    bool blockUntouched() const;
    int statusSends() const;
    QList<QByteArray> sentBesideKeepAlives() const;

    alignas(4) unsigned char view[12];
    std::unique_ptr<StandinInSim> standin;
    std::unique_ptr<InSimHandler> handler;
    std::unique_ptr<OGHandler> og;
    // Set by the first round trip that got no answer: the link is broken, and
    // the tests after it do not wait for answers that will not come either.
    QString brokenLink;
};

// A step of a test function that stops the function when it failed.
#define STEP(what)                                                                                                     \
    do {                                                                                                               \
        step(what);                                                                                                    \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

void tst_InSimHandler::init()
{
    if (!brokenLink.isEmpty())
        QSKIP(qPrintable("the link broke in an earlier test: " + brokenLink));
    std::memset(&cruiseState, 0, sizeof cruiseState);
    cruisePlayers = {};
    std::memset(view, 0, sizeof view);
    sharedView = view;

    standin = std::make_unique<StandinInSim>();
    QVERIFY(standin->listen(LFSComm::simulatorAddress(), LFSComm::insimPort));
    handler = std::make_unique<InSimHandler>(nullptr);
    og = std::make_unique<OGHandler>(nullptr);
    handler->watchTelemetry(og.get());
    connect(og.get(), SIGNAL(raise_cruiseDisengaged()), handler.get(), SLOT(on_cruiseDisengaged()));
    QTest::ignoreMessage(QtDebugMsg, "Waiting for InSim...");
    QTest::ignoreMessage(QtDebugMsg, "InSim connected.");
    QCOMPARE(handler->start(), qint16(LFSComm::Success));
    TRY_VERIFY(standin->initReceived());
}

// A panel of its own, not started yet, for the tests of what start() says and
// sends; the stand-in is a new one too (it takes one connection at a time), or
// none when nothing should listen.
void tst_InSimHandler::startAfresh(bool simulatorListening)
{
    handler.reset();
    standin.reset();
    if (simulatorListening) {
        standin = std::make_unique<StandinInSim>();
        QVERIFY(standin->listen(LFSComm::simulatorAddress(), LFSComm::insimPort));
    }
    handler = std::make_unique<InSimHandler>(nullptr);
    handler->watchTelemetry(og.get());
}

void tst_InSimHandler::cleanup()
{
    QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
    og.reset();
    handler.reset();
    standin.reset();
    sharedView = nullptr;
    qunsetenv("TACHYLINE_ADMIN_PASSWORD");
}

CruiseBlockReader::Reading tst_InSimHandler::block() const
{
    return CruiseBlockReader::decode(QByteArray(reinterpret_cast<const char *>(view), sizeof view));
}

bool tst_InSimHandler::blockUntouched() const
{
    for (unsigned char c : view)
        if (c != 0xee)
            return false;
    return true;
}

int tst_InSimHandler::statusSends() const
{
    return int(standin->buttonOrder().count(1));
}

QList<QByteArray> tst_InSimHandler::sentBesideKeepAlives() const
{
    QList<QByteArray> kept;
    for (const QByteArray &packet : standin->packets())
        if (packet.at(1) != ISP_TINY)
            kept << packet;
    return kept;
}

// One step of a session, as the driver or the simulator would make it.
void tst_InSimHandler::step(const QString &what)
{
    const QStringList words = what.split(' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    if (verb == "in")
        standin->sendState(true, 0, 0);
    else if (verb == "out")
        standin->sendState(false, 0, 0);
    else if (verb == "race")
        standin->sendState(true, 1, 0);
    else if (verb == "race5")
        standin->sendState(true, 1, 5);
    else if (verb == "qual")
        standin->sendState(true, 2, 0);
    else if (verb == "speed" || verb == "brake" || verb == "car") {
        // Telemetry: player 1's car at a speed, the brake pressed, or the view
        // switched to car N (0: none).
        OutGaugePack packet(nullptr);
        packet.Speed = verb == "speed" ? words.value(1).toFloat() : cruiseState.currentSpeed;
        packet.PLID = verb == "speed" ? 1 : verb == "car" ? quint8(words.value(1).toUInt()) : cruisePlayers.viewed;
        packet.Brake = verb == "brake" ? 1.0f : 0.0f;
        QVERIFY(QMetaObject::invokeMethod(
            og.get(), "on_OutGaugePack", Qt::DirectConnection, Q_ARG(LFSPackets::OutGaugePack, packet)));
    } else if (verb == "hide") {
        standin->hideButtons(); // SHIFT+B
    } else if (verb == "recall") {
        standin->requestButtons(); // SHIFT+B again
    } else if (verb == "type" || verb.startsWith("type@")) {
        // "type@9 Racer  : cc 80": the typed text starts at byte 9.
        const quint8 textStart = quint8(verb.mid(5).toUInt());
        standin->sendTyped(what.section(' ', 1), textStart);
    } else if (verb == "say") {
        standin->sendRaw(StandinInSim::messagePacket(what.section(' ', 1).toLatin1(), MSO_USER));
    } else {
        // coast/accel/status with a click: L left, R right, C ctrl, S shift, X right+ctrl
        static const QMap<QString, quint8> ids = { { "status", 1 }, { "accel", 2 }, { "coast", 3 } };
        const QString name = verb.left(verb.size() - (verb == "status" ? 0 : 1));
        const QChar how = verb == "status" ? QChar('L') : verb.back();
        static const QMap<QChar, quint8> flags = { { 'L', 1 }, { 'R', 2 }, { 'C', 5 }, { 'S', 9 }, { 'X', 6 } };
        QVERIFY2(ids.contains(name) && flags.contains(how), qPrintable("unknown step " + what));
        standin->sendClick(ids.value(name), flags.value(how));
    }
    roundTrip();
}

// Everything sent so far has been handled; false, with the test failed, when not.
bool tst_InSimHandler::roundTrip()
{
    if (standin->roundTrip())
        return true;
    brokenLink = standin->roundTripFailure();
    QTest::qFail(qPrintable(brokenLink), __FILE__, __LINE__);
    return false;
}

void tst_InSimHandler::startSendsInitPacket()
{
    const QByteArray expected = QByteArray::fromHex("2c01000000000400") + QByteArray(20, '\0') + QByteArray("Tachyline")
        + QByteArray(7, '\0');
    QCOMPARE(standin->initPacket().toHex(), expected.toHex());
    // Nothing else until the simulator reports its state.
    if (!roundTrip())
        return;
    QVERIFY(standin->buttonOrder().isEmpty());
}

static QStringList capturedMessages;
static void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

void tst_InSimHandler::adminPasswordSetting()
{
    startAfresh(true);
    qputenv("TACHYLINE_ADMIN_PASSWORD", "s3cret-longer-than-sixteen");
    capturedMessages.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const qint16 result = handler->start();
    qInstallMessageHandler(previous);
    QCOMPARE(result, qint16(LFSComm::Success));
    TRY_VERIFY(standin->initReceived());
    QCOMPARE(standin->adminField(), QByteArray("s3cret-longer-th"));
    QCOMPARE(capturedMessages, (QStringList{ "Waiting for InSim...", "InSim connected." }));
}

void tst_InSimHandler::panelShownOnce()
{
    STEP("in");
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3 }));
    const QList<QByteArray> packets = sentBesideKeepAlives();
    QCOMPARE(packets.at(0).toHex(), (QByteArray::fromHex("182d0100010019001414280a") + "Cruise: off" + '\0').toHex());
    QCOMPARE(packets.at(1).toHex(),
        (QByteArray::fromHex("1c2d010002001a001420130a") + "Resume/Accel" + QByteArray(4, '\0')).toHex());
    QCOMPARE(packets.at(2).toHex(),
        (QByteArray::fromHex("182d010003001a002920130a") + "Set/Coast" + QByteArray(3, '\0')).toHex());
    STEP("in");
    STEP("race");
    QCOMPARE(standin->buttonOrder().size(), 3);
}

// clang-format off
void tst_InSimHandler::panelOnlyForTheInGameBit_data()
{
    QTest::addColumn<bool>("inGame");
    QTest::addColumn<int>("otherBits");
    QTest::addColumn<bool>("shown");

    QTest::newRow("in game, other bits set") << true << 0xfe << true;
    QTest::newRow("only other bits") << false << 0xfe << false;
    QTest::newRow("only the second byte") << false << 0x01 << false;
}
// clang-format on

void tst_InSimHandler::panelOnlyForTheInGameBit()
{
    QFETCH(bool, inGame);
    QFETCH(int, otherBits);
    QFETCH(bool, shown);

    standin->sendState(inGame, 0, 0, quint8(otherBits));
    if (!roundTrip())
        return;
    QCOMPARE(standin->buttonOrder().size(), shown ? 3 : 0);
}

void tst_InSimHandler::leavingHidesPanelAndSwitchesOff()
{
    STEP("out"); // hidden already: nothing
    QVERIFY(sentBesideKeepAlives().isEmpty());

    STEP("in");
    STEP("speed 22");
    STEP("coastL");
    standin->forgetReceived();
    std::memset(view, 0xee, sizeof view);
    STEP("out");
    QCOMPARE(sentBesideKeepAlives().size(), 1);
    QCOMPARE(sentBesideKeepAlives().first().toHex(), QByteArray("082a000100000000"));
    QVERIFY(standin->screen().isEmpty());
    QCOMPARE(block().engaged, int(0));
    QCOMPARE(block().targetSpeed, 0.0f);
    QCOMPARE(block().currentSpeed, 22.0f);

    // Resume has nothing to restore, and the next showing says the cruise is off.
    STEP("accelL");
    QCOMPARE(sentBesideKeepAlives().size(), 1);
    STEP("in");
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
}

// clang-format off
void tst_InSimHandler::commands_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("engaged");
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("lastWrote"); // the last step wrote the shared block
    QTest::addColumn<bool>("lastSent");  // the last step sent the status button

    auto f = [](double v) { return float(v); };
    QTest::newRow("set at 22") << "in; speed 22; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true;
    QTest::newRow("set at exactly 3.0 refused") << "in; speed 3; coastL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("set with a NaN speed refused") << "in; speed nan; coastL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("set in qualifying refused") << "qual; speed 30; coastL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("set in a race with laps refused") << "race5; speed 30; coastR" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("set in a race without laps") << "race; speed 30; coastL" << 1 << 30.0f << "Cruise: Hold 108 km/h" << true << true;
    QTest::newRow("coast left") << "in; speed 22; coastL; coastL" << 1 << f(21.722200393676758) << "Cruise: Hold 78 km/h" << true << true;
    QTest::newRow("coast right") << "in; speed 22; coastL; coastR" << 1 << f(19.222200393676758) << "Cruise: Hold 69 km/h" << true << true;
    QTest::newRow("coast from 3.2 to the floor") << "in; speed 3.2; coastL; coastL" << 1 << 3.1f << "Cruise: Hold 11 km/h" << true << true;
    QTest::newRow("coast from 3.3 stays above 3") << "in; speed 3.3; coastL; coastL" << 1 << f(3.022199869155884) << "Cruise: Hold 11 km/h" << true << true;
    QTest::newRow("coast right from 5 to the floor") << "in; speed 5; coastL; coastR" << 1 << 3.1f << "Cruise: Hold 11 km/h" << true << true;
    QTest::newRow("accel left") << "in; speed 22; coastL; accelL" << 1 << f(22.277799606323242) << "Cruise: Hold 80 km/h" << true << true;
    QTest::newRow("accel right") << "in; speed 22; coastL; accelR" << 1 << f(24.777799606323242) << "Cruise: Hold 89 km/h" << true << true;
    QTest::newRow("ctrl is a small step") << "in; speed 22; coastL; accelC" << 1 << f(22.277799606323242) << "Cruise: Hold 80 km/h" << true << true;
    QTest::newRow("shift is a small step") << "in; speed 22; coastL; coastS" << 1 << f(21.722200393676758) << "Cruise: Hold 78 km/h" << true << true;
    QTest::newRow("right with ctrl is a large step") << "in; speed 22; coastL; accelX" << 1 << f(24.777799606323242) << "Cruise: Hold 89 km/h" << true << true;
    QTest::newRow("resume right after start refused") << "in; speed 22; accelL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("brake: the block shows it at once") << "in; speed 22; coastL; brake" << 0 << 22.0f << "Cruise: off" << true << true;
    QTest::newRow("brake, then resume") << "in; speed 22; coastL; brake; accelL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true;
    QTest::newRow("brake, then set at the new speed") << "in; speed 22; coastL; brake; speed 25; coastL" << 1 << 25.0f << "Cruise: Hold 90 km/h" << true << true;
    QTest::newRow("resume keeps the coasted target") << "in; speed 22; coastL; coastR; brake; accelL" << 1 << f(19.222200393676758) << "Cruise: Hold 69 km/h" << true << true;
    QTest::newRow("status while engaged") << "in; speed 22; coastL; status" << 0 << 0.0f << "Cruise: off" << true << true;
    QTest::newRow("status, then resume refused") << "in; speed 22; coastL; status; accelL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("status while off still writes and sends") << "in; status" << 0 << 0.0f << "Cruise: off" << true << true;
    QTest::newRow("qualifying drops the cruise") << "in; speed 22; coastL; qual" << 0 << 0.0f << "Cruise: off" << true << true;
    QTest::newRow("race with laps drops the cruise") << "in; speed 22; coastL; race5" << 0 << 0.0f << "Cruise: off" << true << true;
    QTest::newRow("after qualifying, resume refused") << "in; speed 22; coastL; qual; accelL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("qualifying forgets a disengaged cruise") << "in; speed 22; coastL; brake; qual; in; accelL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("forbidden while off writes nothing") << "in; qual" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("leaving after a disengage") << "in; speed 22; coastL; brake; out" << 0 << 0.0f << QString() << true << false;
    QTest::newRow("set with an infinite speed refused") << "in; speed inf; coastL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("set before the panel was ever shown") << "out; speed 22; coastL" << 0 << 0.0f << QString() << false << false;
    QTest::newRow("status before the panel is shown") << "status" << 0 << 0.0f << QString() << false << false;
    QTest::newRow("set after leaving the game ignored") << "in; speed 22; out; coastL" << 0 << 0.0f << QString() << false << false;
    QTest::newRow("resume after leaving the game ignored") << "in; speed 22; coastL; brake; out; accelL" << 0 << 0.0f << QString() << false << false;
    QTest::newRow("status after leaving the game ignored") << "in; out; status" << 0 << 0.0f << QString() << false << false;

    // SHIFT+B hides the panel (the simulator takes the buttons away) and recalls it.
    QTest::newRow("hidden: a stray click changes nothing") << "in; speed 22; hide; coastL" << 0 << 0.0f << QString() << false << false;
    QTest::newRow("hidden: the brake still drops cruise, no lone button") << "in; speed 22; coastL; hide; brake" << 0 << 22.0f << QString() << true << false;
    QTest::newRow("hidden: recalled with the held speed") << "in; speed 22; coastL; hide; recall" << 1 << 22.0f << "Cruise: Hold 79 km/h" << false << true;
    QTest::newRow("hidden: recalled after a disengage") << "in; speed 22; coastL; hide; brake; recall" << 0 << 22.0f << "Cruise: off" << false << true;
    QTest::newRow("hidden: leaving the game still switches off") << "in; speed 22; coastL; hide; out" << 0 << 0.0f << QString() << true << false;
    QTest::newRow("hidden: stays hidden in the next game") << "in; hide; out; in" << 0 << 0.0f << QString() << false << false;
    QTest::newRow("hidden: recalled in the next game") << "in; hide; out; in; recall" << 0 << 0.0f << "Cruise: off" << false << true;
    QTest::newRow("hidden: recalled outside the game, nothing") << "in; hide; out; recall" << 0 << 0.0f << QString() << false << false;
    QTest::newRow("hidden, recalled: clicks work again") << "in; speed 22; hide; recall; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true;

    // Cruise belongs to the car it was set on.
    QTest::newRow("set refused with no car in view") << "in; speed 22; car 0; coastL" << 0 << 0.0f << "Cruise: off" << false << false;
    QTest::newRow("the view switches to another car: off as with a pedal") << "in; speed 22; coastL; car 2" << 0 << 22.0f << "Cruise: off" << true << true;
    QTest::newRow("no car in view any more: off") << "in; speed 22; coastL; car 0" << 0 << 22.0f << "Cruise: off" << true << true;
    QTest::newRow("the same car: still engaged") << "in; speed 22; coastL; car 1" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << false;
    QTest::newRow("resume binds to the car now in view") << "in; speed 22; coastL; car 2; accelL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true;
    QTest::newRow("resume refused with no car in view") << "in; speed 22; coastL; car 0; accelL" << 0 << 0.0f << "Cruise: off" << false << false;
}
// clang-format on

void tst_InSimHandler::commands()
{
    QFETCH(QString, steps);
    QFETCH(int, engaged);
    QFETCH(float, target);
    QFETCH(QString, status);
    QFETCH(bool, lastWrote);
    QFETCH(bool, lastSent);

    QStringList list = steps.split(';');
    const QString last = list.takeLast().trimmed();
    for (const QString &s : list)
        STEP(s.trimmed());
    const int sendsBefore = statusSends();
    std::memset(view, 0xee, sizeof view);
    STEP(last);

    QCOMPARE(!blockUntouched(), lastWrote);
    QCOMPARE(statusSends() > sendsBefore, lastSent);
    QCOMPARE(standin->screen().value(1).text, status);

    // Whatever the block last received, cruiseState is the master copy.
    QMutexLocker lock(&cruiseMutex);
    QCOMPARE(int(cruiseState.engaged), engaged);
    if (lastWrote) {
        QCOMPARE(int(block().engaged), engaged);
        QCOMPARE(block().targetSpeed, target);
        QCOMPARE(int(view[9]), 0);
    }
    if (cruiseState.engaged)
        QVERIFY(cruiseState.targetSpeed > 3.0f);
}

// clang-format off
void tst_InSimHandler::statusNumbers_data()
{
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("number");

    // Held speed times 3.6, both single precision, rounded to the nearest whole km/h.
    QTest::newRow("22.0") << "22" << "79";
    QTest::newRow("25.0") << "25" << "90";
    QTest::newRow("19.2222") << "19.2222" << "69";
    QTest::newRow("3.1") << "3.1" << "11";
    QTest::newRow("3.2") << "3.2" << "12";
    QTest::newRow("3.3") << "3.3" << "12";
    QTest::newRow("1e10") << "1e10" << "35999999046";
    QTest::newRow("largest float") << "3.4e38" << "1223999950347044828242243799154524422144";
}
// clang-format on

void tst_InSimHandler::statusNumbers()
{
    QFETCH(QString, speed);
    QFETCH(QString, number);

    STEP("in");
    STEP("speed " + speed);
    STEP("coastL");
    QCOMPARE(standin->screen().value(1).text, "Cruise: Hold " + number + " km/h");
}

// clang-format off
void tst_InSimHandler::typedCommands_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("engaged");
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("answer"); // empty: none

    auto kmh = [](double v) { return float(v / double(3.6f)); };
    const QString usage = "Tachyline: cc 80 holds 80 km/h, cc +5 / cc -5 change it, cc on resumes, cc off";
    QTest::newRow("cc 80 holds 80 km/h") << "in; speed 10; type cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h";
    QTest::newRow("with its /o") << "in; speed 10; type /o cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h";
    QTest::newRow("behind the name, at TextStart") << "in; speed 10; type@9 Racer  : cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h";
    QTest::newRow("a decimal speed") << "in; speed 10; type cc 55.6" << 1 << kmh(55.6) << "Cruise: Hold 56 km/h" << "Tachyline: holding 56 km/h";
    QTest::newRow("while engaged: a new target") << "in; speed 22; coastL; type cc 50" << 1 << kmh(50) << "Cruise: Hold 50 km/h" << "Tachyline: holding 50 km/h";
    QTest::newRow("not in the game") << "out; speed 10; type cc 80" << 0 << 0.0f << QString() << "Tachyline: not in the game";
    QTest::newRow("qualifying") << "qual; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is not allowed in this session";
    QTest::newRow("a race with laps") << "race5; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is not allowed in this session";
    QTest::newRow("no telemetry yet") << "in; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no telemetry";
    QTest::newRow("no telemetry that shows the pedals") << "in; speed nan; type cc on" << 0 << 0.0f << "Cruise: off" << "Tachyline: no telemetry";
    QTest::newRow("no car in view") << "in; speed 10; car 0; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no car in the telemetry";
    QTest::newRow("standing still") << "in; speed 3; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: the car must be moving";
    QTest::newRow("11 km/h is too slow") << "in; speed 10; type cc 11" << 0 << 0.0f << "Cruise: off" << "Tachyline: 11 km/h is too slow to hold";
    QTest::newRow("12 km/h is not") << "in; speed 10; type cc 12" << 1 << kmh(12) << "Cruise: Hold 12 km/h" << "Tachyline: holding 12 km/h";
    QTest::newRow("400 km/h") << "in; speed 10; type cc 400" << 1 << kmh(400) << "Cruise: Hold 400 km/h" << "Tachyline: holding 400 km/h";
    QTest::newRow("401 km/h is too fast") << "in; speed 10; type cc 401" << 0 << 0.0f << "Cruise: off" << "Tachyline: 400 km/h at most";
    QTest::newRow("cc +5") << "in; speed 22; coastL; type cc +5" << 1 << 22.0f + kmh(5) << "Cruise: Hold 84 km/h" << "Tachyline: holding 84 km/h";
    QTest::newRow("cc -5") << "in; speed 22; coastL; type cc -5" << 1 << 22.0f - kmh(5) << "Cruise: Hold 74 km/h" << "Tachyline: holding 74 km/h";
    QTest::newRow("cc -100 stops at the floor") << "in; speed 22; coastL; type cc -100" << 1 << 3.1f << "Cruise: Hold 11 km/h" << "Tachyline: holding 11 km/h";
    QTest::newRow("cc +500 stops at 400") << "in; speed 22; coastL; type cc +500" << 1 << kmh(400) << "Cruise: Hold 400 km/h" << "Tachyline: holding 400 km/h";
    QTest::newRow("cc +5 while off") << "in; speed 22; type cc +5" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is off; cc on resumes it";
    QTest::newRow("cc off keeps the held speed") << "in; speed 22; coastL; type cc off" << 0 << 22.0f << "Cruise: off" << "Tachyline: cruise off";
    QTest::newRow("cc off, then cc on") << "in; speed 22; coastL; type cc off; type cc on" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h";
    QTest::newRow("cc on after a pedal") << "in; speed 22; coastL; brake; type cc on" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h";
    QTest::newRow("cc on with nothing to resume") << "in; speed 22; type cc on" << 0 << 0.0f << "Cruise: off" << "Tachyline: no held speed to resume";
    QTest::newRow("cc on outside the game") << "out; type cc on" << 0 << 0.0f << QString() << "Tachyline: not in the game";
    QTest::newRow("CC ON, any case") << "in; speed 22; coastL; brake; type CC ON" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h";
    QTest::newRow("cc alone: usage") << "in; type cc" << 0 << 0.0f << "Cruise: off" << usage;
    QTest::newRow("cc fast: usage") << "in; type cc fast" << 0 << 0.0f << "Cruise: off" << usage;
    QTest::newRow("cc 80 90: usage") << "in; speed 10; type cc 80 90" << 0 << 0.0f << "Cruise: off" << usage;
    QTest::newRow("cc +: usage") << "in; speed 22; coastL; type cc +" << 1 << 22.0f << "Cruise: Hold 79 km/h" << usage;
    QTest::newRow("cc +-5: usage") << "in; speed 22; coastL; type cc +-5" << 1 << 22.0f << "Cruise: Hold 79 km/h" << usage;
    QTest::newRow("another program's command left alone") << "in; speed 10; type ccw 80" << 0 << 0.0f << "Cruise: off" << QString();
    QTest::newRow("another program's word left alone") << "in; speed 10; type hello" << 0 << 0.0f << "Cruise: off" << QString();
    QTest::newRow("a chat line is no command") << "in; speed 10; say cc 80" << 0 << 0.0f << "Cruise: off" << QString();
    QTest::newRow("with the panel hidden: works, nothing on screen") << "in; speed 10; hide; type cc 80" << 1 << kmh(80) << QString() << "Tachyline: holding 80 km/h";
}
// clang-format on

void tst_InSimHandler::typedCommands()
{
    QFETCH(QString, steps);
    QFETCH(int, engaged);
    QFETCH(float, target);
    QFETCH(QString, status);
    QFETCH(QString, answer);

    for (const QString &s : steps.split(';'))
        STEP(s.trimmed());
    QCOMPARE(standin->localMessages().isEmpty() ? QString() : standin->localMessages().last(), answer);
    QCOMPARE(standin->screen().value(1).text, status);
    QCOMPARE(block().engaged, engaged);
    QCOMPARE(block().targetSpeed, target);
    QCOMPARE(int(cruiseState.engaged), engaged);
}

// Resumed after the view switched: the cruise is now the new car's, and
// telemetry of the first car drops it.
void tst_InSimHandler::resumedCruiseBelongsToTheNewCar()
{
    STEP("in");
    STEP("speed 22");
    STEP("coastL");
    STEP("car 2");
    STEP("accelL");
    QCOMPARE(int(cruisePlayers.held), 2);
    QCOMPARE(block().engaged, 1);
    STEP("car 1");
    QCOMPARE(block().engaged, 0);
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
}

// The game quits and comes back, in-process: cruise off at once, a try every 2
// seconds until the simulator is back, then nothing that wakes the program,
// the panel on the next report, and each click handled once.
void tst_InSimHandler::connectionLostAndRegained()
{
    STEP("in");
    STEP("speed 22");
    STEP("coastL");
    QCOMPARE(block().engaged, 1);

    QTest::ignoreMessage(QtDebugMsg, "InSim connection lost: \"Remote host has unexpectedly closed connection.\"");
    QTest::ignoreMessage(QtDebugMsg, "InSim connected.");
    standin->closeClient();
    TRY_COMPARE(block().engaged, 0);
    QCOMPARE(block().targetSpeed, 0.0f);
    // Back on the next try, without a sign from outside.
    TRY_VERIFY_WITH_TIMEOUT(standin->hasClient() && standin->initReceived(), 5000);
    for (const QTimer *timer : handler->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), "a timer still runs while connected: it would wake the program for ever");

    standin->forgetReceived();
    STEP("in");
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3 }));
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
    STEP("speed 22"); // telemetry as ever: the reconnection took longer than a second
    STEP("accelL"); // nothing to resume: the held speed went with the connection
    STEP("coastL");
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3, 1 }));
    QCOMPARE(block().engaged, 1);
}

void tst_InSimHandler::noSimulator()
{
    startAfresh(false); // nothing listens on the InSim port
    capturedMessages.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const qint16 result = handler->start();
    qInstallMessageHandler(previous);
    QCOMPARE(result, qint16(LFSComm::NoConnection));
    QCOMPARE(
        capturedMessages, (QStringList{ "Waiting for InSim...", "Cannot connect to InSim: \"Connection refused\"" }));
}

QTEST_GUILESS_MAIN(tst_InSimHandler)
#include "tst_insimhandler.moc"
