// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/cruiseblockreader.h"
#include "block/sharedcruiseblock.h"
#include "blockview.h"
#include "comm/simulatorendpoints.h"
#include "cruise/cruisecontrol.h"
#include "cruise/insimhandler.h"
#include "cruise/oghandler.h"
#include "cruisetables.h"
#include "packets/packettype.h"
#include "standininsim.h"
#include "trywait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

using namespace LFSPackets;

// The cruise panel against a stand-in simulator on a port of its own, with a
// 12-byte buffer as the shared block: the cruise tables through the adapters,
// and what only the adapters do (the panel, the connection, the watchdog).
class tst_InSimHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startSendsInitPacket();
    void startedMidDrive();
    void refusedHandshake();
    void panelMovedAsAWhole();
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
    void followingOverTheLink();
    void watchdog_data();
    void watchdog();
    void connectionLostAndRegained();
    void noSimulator();

private:
    // Whether a stand-in listens on the port the panel connects to.
    enum Simulator { Listening, Absent };
    void startAfresh(Simulator simulator);
    void connectSession(const QList<StandinInSim::Player> &players);
    void telemetry(quint8 player, float speed, float brake = 0.0f, quint16 flags = OG_KM);
    void step(const QString &what);
    void play(const CruiseTables::Step &step);
    bool roundTrip();
    int statusSends() const;
    QList<QByteArray> sentBesideKeepAlives() const;
    // Every text the status button was sent with, in order.
    QStringList statusTexts() const;

    BlockView view;
    std::unique_ptr<CruiseControl> cruise;
    std::unique_ptr<StandinInSim> standin;
    std::unique_ptr<InSimHandler> handler;
    std::unique_ptr<OGHandler> og;
    // Set by the first round trip that got no answer: the link is broken, and
    // the tests after it do not wait for answers that will not come either.
    QString brokenLink;
};

static QStringList capturedMessages;
static void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedMessages << message;
}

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
    view.attach();
    QList<StandinInSim::Player> players;
    for (const CruiseTables::ListedPlayer &player : CruiseTables::defaultPlayers())
        players.append({ player.plid, StandinInSim::Driver(player.type) });
    connectSession(players);
}

// A core, its adapters, and a stand-in with these players, connected.
void tst_InSimHandler::connectSession(const QList<StandinInSim::Player> &players)
{
    og.reset();
    handler.reset();
    standin.reset();
    cruise = std::make_unique<CruiseControl>(view.data());

    standin = std::make_unique<StandinInSim>();
    standin->setPlayers(players);
    QVERIFY(standin->listen(LFSComm::simulatorAddress(), 0));
    handler = std::make_unique<InSimHandler>(*cruise, standin->port());
    og = std::make_unique<OGHandler>(*cruise, 0);
    QTest::ignoreMessage(QtDebugMsg, "Waiting for InSim...");
    QTest::ignoreMessage(QtDebugMsg, "InSim connected.");
    QVERIFY(handler->start());
    // Connected once the stand-in has answered the requests for the state and the players.
    // Without them every test would wait in vain: the first says so, the rest skip.
    const bool asked = QTest::qWaitFor(
        [&] { return standin->initReceived() && standin->stateRequests() == 1 && standin->playerListRequests() == 1; });
    if (!asked) {
        brokenLink = QStringLiteral("no init packet, state request and player list request (%1 state, %2 list)")
                         .arg(standin->stateRequests())
                         .arg(standin->playerListRequests());
        QFAIL(qPrintable(brokenLink));
    }
    roundTrip();
}

// A panel of its own, not started yet, for the tests of what start() says and
// sends; the stand-in is a new one too (it takes one connection at a time), or
// none when nothing should listen.
void tst_InSimHandler::startAfresh(Simulator simulator)
{
    handler.reset();
    standin = std::make_unique<StandinInSim>();
    QVERIFY(standin->listen(LFSComm::simulatorAddress(), 0));
    const quint16 port = standin->port();
    if (simulator == Absent)
        standin.reset(); // the port is free again, and refuses
    handler = std::make_unique<InSimHandler>(*cruise, port);
}

void tst_InSimHandler::cleanup()
{
    QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
    og.reset();
    handler.reset();
    standin.reset();
    cruise.reset();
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

QStringList tst_InSimHandler::statusTexts() const
{
    QStringList texts;
    for (const QByteArray &packet : standin->packets()) {
        if (packet.size() > 12 && packet.at(1) == char(ISP_BTN) && packet.at(4) == char(CruiseTables::Step::Status)) {
            const QByteArray field = packet.mid(12);
            texts << QString::fromLatin1(field.left(field.indexOf('\0')));
        }
    }
    return texts;
}

// Steps of a session, as the driver or the simulator would make them.
void tst_InSimHandler::step(const QString &what)
{
    for (const CruiseTables::Step &one : CruiseTables::steps(what)) {
        play(one);
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_InSimHandler::play(const CruiseTables::Step &step)
{
    using Step = CruiseTables::Step;
    switch (step.kind) {
    case Step::State:
        standin->sendState(
            step.inGame ? StandinInSim::InGame : StandinInSim::NotInGame, step.raceInProg, step.raceLaps);
        break;
    case Step::Units: cruise->setUnits(step.units); break;
    case Step::Telemetry:
        telemetry(step.plid < 0 ? cruise->viewedPlayer() : quint8(step.plid),
            step.keepSpeed ? cruise->blockState().currentSpeed : step.speed, step.brake ? 1.0f : 0.0f,
            step.gameInMph ? 0 : OG_KM);
        break;
    case Step::NoList:
        QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
        connectSession({}); // nobody on the simulator's list: it sends none
        break;
    case Step::PlayerJoined: standin->sendPlayerJoined(quint8(step.plid), StandinInSim::Driver(step.playerType)); break;
    case Step::PlayerToPits: standin->sendToPits(quint8(step.plid)); break;
    case Step::PlayerLeft: standin->sendPlayerLeft(quint8(step.plid)); break;
    case Step::TakenOver:
        // The program asks for the list again; it comes before the round trip's answer.
        standin->sendTakeOver(quint8(step.plid), StandinInSim::Driver(step.playerType));
        roundTrip();
        break;
    case Step::TakenOverUnlisted: {
        // The list the program asks for says nothing of that player: as if
        // it never came.
        QList<StandinInSim::Player> others = standin->players();
        others.erase(std::remove_if(others.begin(), others.end(),
                         [&](const StandinInSim::Player &p) { return p.plid == quint8(step.plid); }),
            others.end());
        standin->setPlayers(others);
        standin->sendRaw(StandinInSim::takeOverPacket(quint8(step.plid), quint8(step.plid), quint8(step.plid + 100)));
        roundTrip();
        break;
    }
    case Step::SimulatorLost: {
        QTest::ignoreMessage(QtDebugMsg, "InSim connection lost: \"Remote host has unexpectedly closed connection.\"");
        QTest::ignoreMessage(QtDebugMsg, "InSim connected.");
        const int asked = standin->playerListRequests();
        standin->setPlayers({}); // the request is answered with nobody: no list comes
        standin->closeClient();
        QVERIFY2(QTest::qWaitFor([&] { return standin->hasClient() && standin->playerListRequests() > asked; }, 5000),
            "the program did not connect again");
        roundTrip();
        break;
    }
    case Step::PlayersCleared: standin->sendPlayersCleared(); break;
    case Step::MultiplayerEnded: standin->sendRaw(StandinInSim::tinyPacket(TINY_MPE)); break;
    case Step::Hide: standin->hideButtons(); break; // SHIFT+B
    case Step::Recall: standin->requestButtons(); break; // SHIFT+B again
    case Step::Typed: standin->sendTyped(step.text, step.textStart); break;
    case Step::Chat: standin->sendRaw(StandinInSim::messagePacket(step.text.toLatin1(), MSO_USER)); break;
    case Step::Click: standin->sendClick(step.button, step.clickFlags); break;
    case Step::Unknown: QFAIL(qPrintable("unknown step " + step.written));
    }
    roundTrip();
}

// A datagram, handed to the OutGauge side as its receiver does.
void tst_InSimHandler::telemetry(quint8 player, float speed, float brake, quint16 flags)
{
    OutGaugePack packet(nullptr);
    packet.Flags = flags;
    packet.PLID = player;
    packet.Speed = speed;
    packet.Brake = brake;
    QVERIFY(QMetaObject::invokeMethod(
        og.get(), "on_OutGaugePack", Qt::DirectConnection, Q_ARG(LFSPackets::OutGaugePack, packet)));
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
    // Right behind it, a request for the state (TINY_SST, ReqI 1), so that a
    // driver already in the game gets the panel at once, and one for the
    // player list (TINY_NPL, ReqI 2); nothing else until the simulator reports
    // its state.
    if (!roundTrip())
        return;
    QCOMPARE(standin->packets().value(0).toHex(), QByteArray("04030107"));
    QCOMPARE(standin->packets().value(1).toHex(), QByteArray("0403020e"));
    QVERIFY(standin->buttonOrder().isEmpty());
}

// Tachyline started while the driver is already in the game: the panel comes
// with the answer to the request for the state, not at the game's next change.
void tst_InSimHandler::startedMidDrive()
{
    startAfresh(Listening);
    standin->sendState(StandinInSim::InGame); // before anyone connects: only answers carry it
    QTest::ignoreMessage(QtDebugMsg, "Waiting for InSim...");
    QTest::ignoreMessage(QtDebugMsg, "InSim connected.");
    QVERIFY(handler->start());
    TRY_COMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3 }));
}

// The game closes the connection right after the init packet (a wrong admin
// password): said once, tried again quietly, and "InSim connected." only once
// a connection holds.
void tst_InSimHandler::refusedHandshake()
{
    startAfresh(Listening);
    standin->setInitAnswer(StandinInSim::CloseAtOnce);
    capturedMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    handler->start();
    // The first try and at least one more, refused alike.
    const bool refused = QTest::qWaitFor([&] { return standin->connectionsOffered() >= 2; }, 6000);
    standin->setInitAnswer(StandinInSim::Accept);
    const bool held = QTest::qWaitFor([&] { return capturedMessages.contains("InSim connected."); }, 6000);
    // The game goes away after a connection that held, and refuses again when it is back: said again.
    const int offered = standin->connectionsOffered();
    standin->setInitAnswer(StandinInSim::CloseAtOnce);
    if (held)
        standin->closeClient();
    const bool refusedAgain
        = QTest::qWaitFor([&] { return held && standin->connectionsOffered() >= offered + 2; }, 8000);
    standin->setInitAnswer(StandinInSim::Accept);
    const bool heldAgain = QTest::qWaitFor([&] { return capturedMessages.count("InSim connected.") == 2; }, 6000);
    qInstallMessageHandler(previous);
    QVERIFY(refused);
    QVERIFY(held);
    QVERIFY(refusedAgain);
    QVERIFY(heldAgain);
    const QString refusal
        = "The simulator closed the connection right after the init packet: is the admin password right?";
    QCOMPARE(capturedMessages,
        (QStringList{ "Waiting for InSim...", refusal, "InSim connected.",
            "InSim connection lost: \"Remote host has unexpectedly closed connection.\"", refusal,
            "InSim connected." }));
}

// The panel where the driver put it: the three buttons as a whole.
void tst_InSimHandler::panelMovedAsAWhole()
{
    startAfresh(Listening);
    handler->setPanelPosition(100, 50);
    QTest::ignoreMessage(QtDebugMsg, "Waiting for InSim...");
    QTest::ignoreMessage(QtDebugMsg, "InSim connected.");
    QVERIFY(handler->start());
    TRY_VERIFY(standin->initReceived() && standin->stateRequests() == 1);
    STEP("in");
    const auto at = [&](quint8 id) {
        const StandinInSim::Button b = standin->screen().value(id);
        return QList<int>{ b.left, b.top, b.width, b.height };
    };
    QCOMPARE(at(1), (QList<int>{ 100, 50, 40, 10 }));
    QCOMPARE(at(2), (QList<int>{ 100, 62, 19, 10 }));
    QCOMPARE(at(3), (QList<int>{ 121, 62, 19, 10 }));
}

void tst_InSimHandler::adminPasswordSetting()
{
    startAfresh(Listening);
    handler->setAdminPassword("s3cret-longer-than-sixteen");
    capturedMessages.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const bool result = handler->start();
    const bool connected = QTest::qWaitFor([&] { return capturedMessages.contains("InSim connected."); });
    qInstallMessageHandler(previous);
    QVERIFY(result);
    QVERIFY(connected);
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

    standin->sendState(inGame ? StandinInSim::InGame : StandinInSim::NotInGame, 0, 0, quint8(otherBits));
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
    view.mark();
    STEP("out");
    QCOMPARE(sentBesideKeepAlives().size(), 1);
    QCOMPARE(sentBesideKeepAlives().first().toHex(), QByteArray("082a000100000000"));
    QVERIFY(standin->screen().isEmpty());
    QCOMPARE(view.reading().engaged, int(0));
    QCOMPARE(view.reading().targetSpeed, 0.0f);
    QCOMPARE(view.reading().currentSpeed, 22.0f);

    // Resume has nothing to restore, and the next showing says the cruise is off.
    STEP("accelL");
    QCOMPARE(sentBesideKeepAlives().size(), 1);
    STEP("in");
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
}

// clang-format off
void tst_InSimHandler::commands_data()
{
    CruiseTables::commandRows();
}
// clang-format on

void tst_InSimHandler::commands()
{
    QFETCH(QString, steps);
    QFETCH(int, engaged);
    QFETCH(float, target);
    QFETCH(QString, status);
    QFETCH(CruiseTables::Effects, effects); // through the panel, every row runs
    const bool lastWrote = effects.testFlag(CruiseTables::Writes);

    QList<CruiseTables::Step> list = CruiseTables::steps(steps);
    const CruiseTables::Step last = list.takeLast();
    for (const CruiseTables::Step &s : list) {
        play(s);
        if (QTest::currentTestFailed())
            return;
    }
    const int sendsBefore = statusSends();
    view.mark();
    play(last);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(!view.untouched(), lastWrote);
    QCOMPARE(statusSends() > sendsBefore, effects.testFlag(CruiseTables::Sends));
    QCOMPARE(standin->screen().value(1).text, status);

    // Whatever the block last received, the core's state is the master copy.
    QCOMPARE(int(cruise->blockState().engaged), engaged);
    if (lastWrote) {
        QCOMPARE(int(view.reading().engaged), engaged);
        QCOMPARE(view.reading().targetSpeed, target);
        QCOMPARE(int(view[9]), 0);
    }
    if (cruise->blockState().engaged)
        QVERIFY(cruise->blockState().targetSpeed > 3.0f);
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
    CruiseTables::typedCommandRows();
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
    QCOMPARE(view.reading().engaged, engaged);
    QCOMPARE(view.reading().targetSpeed, target);
    QCOMPARE(int(cruise->blockState().engaged), engaged);
}

// The driver rejoined as a new player: Resume binds cruise to that car, and
// telemetry of the old one drops it.
// Following, through the panel: positions asked for only while following and
// engaged, the status showing both speeds behind a slower car, and cruise
// handed back with a line on the driver's screen, for a car too close and for
// positions that stop coming.
void tst_InSimHandler::followingOverTheLink()
{
    STEP("in");
    STEP("speed 22");
    STEP("coastL");
    QTest::qWait(3 * InSimHandler::positionsIntervalMs);
    QCOMPARE(standin->positionRequests(), 0); // following off: the wire as ever

    // The driver at 22 m/s, player 2 at 15 m/s this far ahead; a new set of
    // positions every tick, as the simulator's would be.
    double ownAt = 0.0;
    double gapAhead = 45.0;
    double aheadSpeed = 15.0;
    const auto place = [&] {
        standin->setCars({ { 1, ownAt, 0.0, 22.0, 0 }, { 2, ownAt + gapAhead, 0.0, aheadSpeed, 0 } });
    };
    QTimer world;
    connect(&world, &QTimer::timeout, this, [&] {
        ownAt += 22.0 * InSimHandler::positionsIntervalMs / 1000.0;
        place();
    });
    world.start(InSimHandler::positionsIntervalMs);
    // The telemetry goes on all along: the pedal watchdog has no part here.
    QTimer pedals;
    connect(&pedals, &QTimer::timeout, this, [&] { telemetry(1, 22.0f); });
    pedals.start(100);

    STEP("type cc follow 2");
    QCOMPARE(standin->localMessages().last(), QString("Tachyline: following at 2.0 s"));
    TRY_VERIFY(standin->positionRequests() > 0);
    TRY_VERIFY(standin->screen().value(1).text.startsWith("Cruise: Follow "));
    QVERIFY(standin->screen().value(1).text.endsWith(" / 79 km/h"));
    QVERIFY(cruise->publishedTarget() < 22.0f);
    QCOMPARE(view.reading().targetSpeed, cruise->publishedTarget());

    // It speeds away: the target climbs back, and a target lowered by less
    // than the status shows is no "Follow 79 / 79 km/h".
    aheadSpeed = 30.0;
    TRY_COMPARE_WITH_TIMEOUT(standin->screen().value(1).text, QString("Cruise: Hold 79 km/h"), 10000);
    for (const QString &shown : statusTexts())
        QVERIFY2(shown != "Cruise: Follow 79 / 79 km/h", qPrintable(statusTexts().join(", ")));

    // Standing 20 m ahead: less than a second to reach it.
    gapAhead = 20.0;
    aheadSpeed = 0.0;
    place();
    TRY_COMPARE(view.reading().engaged, 0);
    roundTrip();
    QCOMPARE(standin->localMessages().last(), QString("Tachyline: car ahead too close: cruise off"));
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
    QCOMPARE(cruise->heldSpeed(), 22.0f);
    const int asked = standin->positionRequests();
    QTest::qWait(3 * InSimHandler::positionsIntervalMs);
    QVERIFY(standin->positionRequests() <= asked + 1); // off: no more requests

    // Resumed with the road clear, then the positions stop coming.
    gapAhead = 140.0;
    aheadSpeed = 22.0;
    place();
    STEP("speed 22");
    STEP("accelL");
    QCOMPARE(view.reading().engaged, 1);
    world.stop();
    standin->setCars({});
    TRY_COMPARE(view.reading().engaged, 0);
    roundTrip();
    QCOMPARE(standin->localMessages().last(), QString("Tachyline: no car positions: cruise off"));
}

void tst_InSimHandler::resumedCruiseBelongsToTheNewCar()
{
    STEP("in");
    STEP("speed 22");
    STEP("coastL");
    STEP("npl 4 own");
    STEP("car 4");
    STEP("accelL");
    QCOMPARE(int(cruise->heldPlayer()), 4);
    QCOMPARE(view.reading().engaged, 1);
    STEP("car 1");
    QCOMPARE(view.reading().engaged, 0);
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
}

// clang-format off
void tst_InSimHandler::watchdog_data()
{
    QTest::addColumn<int>("staleAtSetMs"); // how old the telemetry is when Set is clicked
    QTest::addColumn<int>("streamMs"); // telemetry at 10 Hz this long after Set, then none
    QTest::addColumn<bool>("brake"); // the brake before the telemetry stops
    QTest::addColumn<bool>("feedOn"); // telemetry goes on after the brake, to the end
    QTest::addColumn<int>("offAfterMs"); // cruise off this long after the last datagram at most, or 0: never
    QTest::addColumn<int>("lines"); // "Telemetry stopped: cruise off."

    QTest::newRow("engaged, then none") << 0 << 0 << false << false << 1300 << 1;
    QTest::newRow("engaged, 1.5 s at 10 Hz, then none") << 0 << 1500 << false << false << 1300 << 1;
    QTest::newRow("dropped by the brake, then none") << 0 << 0 << true << false << 0 << 0;
    QTest::newRow("dropped by the brake, telemetry goes on") << 0 << 0 << true << true << 0 << 0;
    QTest::newRow("stale by 0.8 s when engaged: counts from the datagram") << 800 << 0 << false << false << 1300 << 1;
}
// clang-format on

static int stoppedLines = 0;
static void countStoppedLines(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message == QLatin1String("Telemetry stopped: cruise off."))
        ++stoppedLines;
}

// No telemetry that shows the pedals for a second while engaged: off as with a
// pedal, said once; the watchdog runs while engaged, and only then.
void tst_InSimHandler::watchdog()
{
    QFETCH(int, staleAtSetMs);
    QFETCH(int, streamMs);
    QFETCH(bool, brake);
    QFETCH(bool, feedOn);
    QFETCH(int, offAfterMs);
    QFETCH(int, lines);

    STEP("in");
    STEP("speed 22");
    QElapsedTimer sinceDatagram;
    sinceDatagram.start();
    QTest::qWait(staleAtSetMs);
    STEP("coastL");
    QCOMPARE(view.reading().engaged, 1);
    QTimer feed;
    connect(&feed, &QTimer::timeout, this, [&] {
        telemetry(1, 22.0f);
        sinceDatagram.start();
    });
    feed.start(100);
    QTest::qWait(streamMs);
    if (!feedOn)
        feed.stop();
    QCOMPARE(view.reading().engaged, 1); // kept alive all along
    if (brake)
        STEP("brake");
    const int sends = statusSends();

    stoppedLines = 0;
    const QtMessageHandler previous = qInstallMessageHandler(countStoppedLines);
    const qint64 lastDatagramMs = sinceDatagram.elapsed();
    // Off at the second after the last datagram, not a second after Set.
    QTest::qWait(int(std::max<qint64>(0, (offAfterMs ? offAfterMs : 1300) - lastDatagramMs)));
    if (offAfterMs)
        QCOMPARE(view.reading().engaged, 0);
    // Whatever happens, nothing more after a while: no second line, no status again.
    QTest::qWait(1200);
    qInstallMessageHandler(previous);
    QCOMPARE(stoppedLines, lines);
    QCOMPARE(view.reading().engaged, 0);
    // Off, the watchdog sleeps, however much telemetry comes.
    for (const QTimer *timer : og->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), "the telemetry side still wakes the program while cruise is off");
    feed.stop();
    if (!roundTrip())
        return;
    QCOMPARE(statusSends(), sends + (offAfterMs ? 1 : 0));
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
    QCOMPARE(view.reading().engaged, 1);

    QTest::ignoreMessage(QtDebugMsg, "InSim connection lost: \"Remote host has unexpectedly closed connection.\"");
    QTest::ignoreMessage(QtDebugMsg, "InSim connected.");
    standin->closeClient();
    TRY_COMPARE(view.reading().engaged, 0);
    QCOMPARE(view.reading().targetSpeed, 0.0f);
    standin->forgetReceived();
    // Back on the next try, without a sign from outside; the state it asks for
    // at once (the driver is still in the game) brings the panel back, off.
    TRY_VERIFY_WITH_TIMEOUT(standin->hasClient() && standin->stateRequests() == 2, 5000);
    TRY_COMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3 }));
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
    for (const QTimer *timer : handler->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive(), "a timer still runs while connected: it would wake the program for ever");
    STEP("in"); // shown already: nothing again
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3 }));
    STEP("speed 22"); // telemetry as ever: the reconnection took longer than a second
    STEP("accelL"); // nothing to resume: the held speed went with the connection
    STEP("coastL");
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3, 1 }));
    QCOMPARE(view.reading().engaged, 1);
}

void tst_InSimHandler::noSimulator()
{
    startAfresh(Absent); // nothing listens on the InSim port
    capturedMessages.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    const bool result = handler->start();
    qInstallMessageHandler(previous);
    QVERIFY(!result);
    QCOMPARE(
        capturedMessages, (QStringList{ "Waiting for InSim...", "Cannot connect to InSim: \"Connection refused\"" }));
}

QTEST_GUILESS_MAIN(tst_InSimHandler)
#include "tst_insimhandler.moc"
