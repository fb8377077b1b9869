// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/cruiseblockreader.h"
#include "block/sharedcruiseblock.h"
#include "blockview.h"
#include "cruise/cruisecommand.h"
#include "cruise/cruisecontrol.h"
#include "cruise/cruiseheartbeat.h"
#include "cruise/oghandler.h"
#include "cruisetables.h"
#include "packets/packettype.h"
#include "settableclock.h"

#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <memory>

// The cruise rules against the core alone, with a 12-byte buffer as the
// block: no socket, no panel. The same tables run through the adapters in
// tst_insimhandler and tst_oghandler. What must run while cruise is engaged
// (the pedal watchdog, the block's beat) listens to the core itself, so every
// way of engaging here starts both.
class tst_CruiseControl : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsAfresh();
    void commands_data();
    void commands();
    void typedCommands_data();
    void typedCommands();
    void pedalRule_data();
    void pedalRule();
    void ownCarByPlayerType_data();
    void ownCarByPlayerType();
    void followingAnnounced_data();
    void followingAnnounced();

private:
    void makeCore();
    void play(const CruiseTables::Step &step);
    void steps(const QString &list);
    void report(bool inGame, bool allowsCruise);

    BlockView view;
    SettableClock clock; // stands still: telemetry once seen stays fresh
    std::unique_ptr<CruiseControl> cruise;
    // Listeners of the core's announcements; neither is started on a socket.
    std::unique_ptr<OGHandler> watchdog;
    std::unique_ptr<CruiseHeartbeat> beat;
    QStringList answers; // to the typed commands, in order
    // As followingChanged() last said, and how often it said what it had said before.
    bool positionsWanted = false;
    int repeatedAnnouncements = 0;
};

void tst_CruiseControl::init()
{
    view.attach();
    makeCore();
    for (const CruiseTables::ListedPlayer &player : CruiseTables::defaultPlayers())
        cruise->playerJoined(player.plid, player.type);
    answers.clear();
}

void tst_CruiseControl::makeCore()
{
    beat.reset();
    watchdog.reset();
    cruise = std::make_unique<CruiseControl>(view.data(), clock);
    watchdog = std::make_unique<OGHandler>(*cruise, 0);
    beat = std::make_unique<CruiseHeartbeat>(*cruise);
    positionsWanted = false;
    repeatedAnnouncements = 0;
    connect(cruise.get(), &CruiseControl::followingChanged, this, [this](bool following) {
        repeatedAnnouncements += following == positionsWanted;
        positionsWanted = following;
    });
}

void tst_CruiseControl::cleanup()
{
    QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
    beat.reset();
    watchdog.reset();
    cruise.reset();
}

void tst_CruiseControl::report(bool inGame, bool allowsCruise)
{
    CruiseControl::Session session;
    session.inGame = inGame;
    session.allowsCruise = allowsCruise;
    cruise->report(session);
}

// One step of the tables' language (cruisetables.h), made straight to the core.
void tst_CruiseControl::play(const CruiseTables::Step &step)
{
    using Step = CruiseTables::Step;
    switch (step.kind) {
    case Step::State: report(step.inGame, step.allowsCruise()); break;
    case Step::Units: cruise->setUnits(step.units); break;
    case Step::Telemetry:
        if (!step.keepSpeed) // a "speed" step says the game's unit
            cruise->followGameUnit(step.gameInMph ? 0 : LFSPackets::OG_KM);
        cruise->telemetry(step.plid < 0 ? cruise->viewedPlayer() : quint8(step.plid),
            step.keepSpeed ? cruise->blockState().currentSpeed : step.speed, step.brake ? 1.0f : 0.0f, 0.0f);
        break;
    case Step::NoList: makeCore(); break; // as it starts: nothing heard of the players
    case Step::PlayerJoined: cruise->playerJoined(quint8(step.plid), step.playerType); break;
    case Step::PlayerToPits: cruise->playerToPits(quint8(step.plid)); break;
    case Step::PlayerLeft: cruise->playerLeft(quint8(step.plid)); break;
    case Step::TakenOver:
        // The adapter asks for the list again, which says how the car is driven now.
        cruise->playerTakenOver(quint8(step.plid));
        cruise->playerJoined(quint8(step.plid), step.playerType);
        break;
    case Step::TakenOverUnlisted: cruise->playerTakenOver(quint8(step.plid)); break;
    case Step::PlayersCleared:
    case Step::MultiplayerEnded: cruise->playersCleared(); break;
    case Step::SimulatorLost: cruise->loseSimulator(); break;
    case Step::Hide:
    case Step::Recall:
    case Step::Chat: break; // the panel's, and the chat's: nothing of them reaches the core
    case Step::Typed:
        if (const std::optional<CruiseCommand> command = CruiseCommand::parse(step.text.mid(step.textStart)))
            answers << command->answer(command->applyTo(*cruise), *cruise).text;
        break;
    case Step::Click: {
        const float by = step.largeStep() ? cruise->largeClickStep() : cruise->smallClickStep();
        if (step.button == Step::Status)
            cruise->switchOff();
        else if (step.button == Step::Coast)
            cruise->coast(by);
        else
            cruise->accel(by);
        break;
    }
    case Step::Unknown: QFAIL(qPrintable("unknown step " + step.written));
    }
}

void tst_CruiseControl::steps(const QString &list)
{
    for (const CruiseTables::Step &step : CruiseTables::steps(list))
        play(step);
}

// A block an earlier run left engaged says so no longer once a core exists.
void tst_CruiseControl::startsAfresh()
{
    beat.reset();
    watchdog.reset();
    cruise.reset();
    view.mark();
    view[8] = 1;
    makeCore();
    QCOMPARE(CruiseBlockReader::stateBytes(view.bytes()), QByteArray(10, '\0'));
    QVERIFY(!cruise->engaged());
    QCOMPARE(cruise->heldSpeed(), 0.0f);
}

void tst_CruiseControl::commands_data()
{
    CruiseTables::commandRows();
}

void tst_CruiseControl::commands()
{
    QFETCH(QString, steps);
    QFETCH(int, engaged);
    QFETCH(float, target);
    QFETCH(CruiseTables::Effects, effects);
    if (effects.testFlag(CruiseTables::PanelOnly))
        QSKIP("a matter of the panel, which the core alone does not have");
    const bool lastWrote = effects.testFlag(CruiseTables::Writes);

    QList<CruiseTables::Step> list = CruiseTables::steps(steps);
    const CruiseTables::Step last = list.takeLast();
    for (const CruiseTables::Step &step : list)
        play(step);
    view.mark();
    play(last);

    QCOMPARE(!view.untouched(), lastWrote);
    QCOMPARE(int(cruise->blockState().engaged), engaged);
    QCOMPARE(cruise->engaged(), engaged == 1);
    if (lastWrote) {
        QCOMPARE(view.reading().engaged, engaged);
        QCOMPARE(view.reading().targetSpeed, target);
        QCOMPARE(int(view[9]), 0);
    }
    if (cruise->blockState().engaged)
        QVERIFY(cruise->blockState().targetSpeed > 3.0f);
    QCOMPARE(watchdog->watchingPedals(), engaged == 1);
    QCOMPARE(beat->isBeating(), engaged == 1);
}

void tst_CruiseControl::typedCommands_data()
{
    CruiseTables::typedCommandRows();
}

void tst_CruiseControl::typedCommands()
{
    QFETCH(QString, steps);
    QFETCH(int, engaged);
    QFETCH(float, target);
    QFETCH(QString, answer);

    this->steps(steps);
    QCOMPARE(answers.isEmpty() ? QString() : answers.last(), answer);
    QCOMPARE(view.reading().engaged, engaged);
    QCOMPARE(view.reading().targetSpeed, target);
    QCOMPARE(int(cruise->blockState().engaged), engaged);
    QCOMPARE(watchdog->watchingPedals(), engaged == 1);
    QCOMPARE(beat->isBeating(), engaged == 1);
}

void tst_CruiseControl::pedalRule_data()
{
    CruiseTables::pedalRows();
}

void tst_CruiseControl::pedalRule()
{
    QFETCH(bool, engaged);
    QFETCH(float, brake);
    QFETCH(float, clutch);
    QFETCH(int, plid);
    QFETCH(bool, dropped);

    report(true, true);
    cruise->playerJoined(5, 0);
    cruise->telemetry(5, 22.0f, 0.0f, 0.0f);
    if (engaged) {
        QVERIFY(cruise->coast(CruiseControl::smallStep).carriedOut());
        QVERIFY(cruise->engaged());
    }
    cruise->telemetry(5, 21.0f, 0.0f, 0.0f);

    QSignalSpy offs(cruise.get(), &CruiseControl::engagedChanged);
    cruise->telemetry(quint8(plid), 12.5f, brake, clutch);
    QCOMPARE(offs.size(), int(dropped));
    QCOMPARE(int(cruise->viewedPlayer()), plid);
    if (dropped) {
        QVERIFY(!cruise->engaged());
        QCOMPARE(view.reading().engaged, 0);
        QCOMPARE(view.reading().currentSpeed, 21.0f); // not stored
        QCOMPARE(view.reading().targetSpeed, 22.0f); // kept for Resume
        QCOMPARE(cruise->heldSpeed(), 22.0f);
    } else {
        QCOMPARE(cruise->engaged(), engaged);
        QCOMPARE(view.reading().engaged, int(engaged));
        QCOMPARE(view.reading().currentSpeed, 12.5f);
        QCOMPARE(view.reading().targetSpeed, engaged ? 22.0f : 0.0f);
    }
}

// clang-format off
void tst_CruiseControl::ownCarByPlayerType_data()
{
    QTest::addColumn<int>("playerType"); // IS_NPL's PType
    QTest::addColumn<bool>("own");

    QTest::newRow("0: at this computer") << 0 << true;
    QTest::newRow("1: bit 0 says nothing of who drives") << 1 << true;
    QTest::newRow("2: AI") << int(LFSPackets::PTYPE_AI) << false;
    QTest::newRow("4: remote") << int(LFSPackets::PTYPE_REMOTE) << false;
    QTest::newRow("6: a remote AI") << int(LFSPackets::PTYPE_AI | LFSPackets::PTYPE_REMOTE) << false;
}
// clang-format on

// The driver's own car: neither the AI bit nor the remote bit.
void tst_CruiseControl::ownCarByPlayerType()
{
    QFETCH(int, playerType);
    QFETCH(bool, own);

    report(true, true);
    cruise->playerJoined(7, quint8(playerType));
    cruise->telemetry(7, 22.0f, 0.0f, 0.0f);
    const CruiseControl::Outcome outcome = cruise->coast(CruiseControl::smallStep);
    QCOMPARE(outcome.carriedOut(), own);
    QCOMPARE(outcome.refusal, own ? CruiseControl::Refusal::None : CruiseControl::Refusal::NotYourCar);
    QCOMPARE(view.reading().engaged, own ? 1 : 0);
}

// Whether car positions are wanted is the core's to say, whichever way
// following or cruise turned on or off; a listener told only of the changes
// always knows it.
void tst_CruiseControl::followingAnnounced_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("following");

    const QString engaged = "in; speed 22; coastL";
    const QString following = engaged + "; type cc follow 2";
    QTest::newRow("engaged, no gap") << engaged << false;
    QTest::newRow("a gap while engaged") << following << true;
    QTest::newRow("a gap while off") << "in; type cc follow 2" << false;
    QTest::newRow("a gap, then engaged") << "in; speed 22; type cc follow 2; coastL" << true;
    QTest::newRow("a gap, then Resume") << following + "; brake; speed 22; accelL" << true;
    QTest::newRow("another gap") << following + "; type cc follow 3" << true;
    QTest::newRow("a refused gap") << following + "; type cc follow 5" << true;
    QTest::newRow("following off") << following + "; type cc follow off" << false;
    QTest::newRow("a pedal") << following + "; brake" << false;
    QTest::newRow("another car in view") << following + "; car 2" << false;
    QTest::newRow("the status button") << following + "; status" << false;
    QTest::newRow("cc off") << following + "; type cc off" << false;
    QTest::newRow("out of the game") << following + "; out" << false;
    QTest::newRow("qualifying") << following + "; qual" << false;
    QTest::newRow("the driver's car to the pits") << following + "; pits 1" << false;
    QTest::newRow("the simulator gone") << following + "; lost" << false;
    QTest::newRow("a step while following") << following + "; accelR; coastL" << true;
}

void tst_CruiseControl::followingAnnounced()
{
    QFETCH(QString, steps);
    QFETCH(bool, following);

    this->steps(steps);
    QCOMPARE(cruise->isFollowing(), following);
    QCOMPARE(positionsWanted, following);
    QCOMPARE(repeatedAnnouncements, 0);
}

QTEST_GUILESS_MAIN(tst_CruiseControl)
#include "tst_cruisecontrol.moc"
