// SPDX-License-Identifier: GPL-3.0-or-later
#include "cruisetables.h"

#include "packets/packettype.h"

#include <QMap>
#include <QTest>

#include <cmath>
#include <limits>

using namespace LFSPackets;

namespace CruiseTables {

namespace {
CruiseControl::Units unitsNamed(const QString &word)
{
    if (word == QLatin1String("mph"))
        return CruiseControl::Units::Mph;
    if (word == QLatin1String("game"))
        return CruiseControl::Units::FollowGame;
    return CruiseControl::Units::Kmh;
}

quint8 playerTypeNamed(const QString &word)
{
    if (word == QLatin1String("remote"))
        return LFSPackets::PTYPE_REMOTE;
    if (word == QLatin1String("ai"))
        return LFSPackets::PTYPE_AI;
    return 0;
}

Step state(bool inGame, quint8 raceInProg, quint8 raceLaps)
{
    Step step;
    step.kind = Step::State;
    step.inGame = inGame;
    step.raceInProg = raceInProg;
    step.raceLaps = raceLaps;
    return step;
}

// A click: coast, accel or status, and L left, R right, C left with Ctrl, S
// left with Shift, X right with Ctrl (status: left).
Step click(const QString &verb)
{
    static const QMap<QString, Step::Button> buttons
        = { { "status", Step::Status }, { "accel", Step::Accel }, { "coast", Step::Coast } };
    static const QMap<QChar, quint8> flags = { { 'L', ISB_LMB }, { 'R', ISB_RMB }, { 'C', ISB_LMB | ISB_CTRL },
        { 'S', ISB_LMB | ISB_SHIFT }, { 'X', ISB_RMB | ISB_CTRL } };
    const bool status = verb == QLatin1String("status");
    const QString name = status ? verb : verb.left(verb.size() - 1);
    const QChar how = status ? QChar('L') : verb.back();
    Step step;
    if (!buttons.contains(name) || !flags.contains(how))
        return step;
    step.kind = Step::Click;
    step.button = buttons.value(name);
    step.clickFlags = flags.value(how);
    return step;
}

Step parse(const QString &what)
{
    const QStringList words = what.split(' ', Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    Step step;
    if (verb == "in") {
        step = state(true, RACE_NONE, 0);
    } else if (verb == "out") {
        step = state(false, RACE_NONE, 0);
    } else if (verb == "race") {
        step = state(true, RACE_RACING, 0);
    } else if (verb == "race5") {
        step = state(true, RACE_RACING, 5);
    } else if (verb == "qual") {
        step = state(true, RACE_QUALIFYING, 0);
    } else if (verb == "units") {
        step.kind = Step::Units;
        step.units = unitsNamed(words.value(1));
    } else if (verb == "speed" || verb == "brake" || verb == "car") {
        step.kind = Step::Telemetry;
        step.plid = verb == "speed" ? 1 : verb == "car" ? int(words.value(1).toUInt()) : -1;
        step.keepSpeed = verb != "speed";
        step.speed = verb == "speed" ? words.value(1).toFloat() : 0.0f;
        step.gameInMph = verb == "speed" && words.value(2) == "mph";
        step.brake = verb == "brake";
    } else if (verb == "nolist") {
        step.kind = Step::NoList;
    } else if (verb == "npl" || verb == "takeover" || verb == "toc") {
        step.kind = verb == "npl" ? Step::PlayerJoined : verb == "toc" ? Step::TakenOverUnlisted : Step::TakenOver;
        step.plid = int(words.value(1).toUInt());
        step.playerType = playerTypeNamed(words.value(2));
    } else if (verb == "pits" || verb == "left") {
        step.kind = verb == "pits" ? Step::PlayerToPits : Step::PlayerLeft;
        step.plid = int(words.value(1).toUInt());
    } else if (verb == "cleared") {
        step.kind = Step::PlayersCleared;
    } else if (verb == "mpe") {
        step.kind = Step::MultiplayerEnded;
    } else if (verb == "lost") {
        step.kind = Step::SimulatorLost;
    } else if (verb == "hide") {
        step.kind = Step::Hide;
    } else if (verb == "recall") {
        step.kind = Step::Recall;
    } else if (verb == "type" || verb.startsWith("type@")) {
        // "type@9 Racer  : cc 80": the typed text starts at byte 9.
        step.kind = Step::Typed;
        step.text = what.section(' ', 1);
        step.textStart = quint8(verb.mid(5).toUInt());
    } else if (verb == "say") {
        step.kind = Step::Chat;
        step.text = what.section(' ', 1);
    } else {
        step = click(verb);
    }
    step.written = what;
    return step;
}
} // namespace

bool Step::allowsCruise() const
{
    return raceInProg != RACE_QUALIFYING && raceLaps == 0;
}

bool Step::largeStep() const
{
    return clickFlags & ISB_RMB;
}

QList<Step> steps(const QString &list)
{
    QList<Step> parsed;
    for (const QString &s : list.split(';'))
        parsed << parse(s.trimmed());
    return parsed;
}

QList<ListedPlayer> defaultPlayers()
{
    return { { 1, 0 }, { 2, LFSPackets::PTYPE_REMOTE }, { 3, LFSPackets::PTYPE_AI } };
}

// clang-format off
void commandRows()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("engaged");
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("status");
    QTest::addColumn<Effects>("effects"); // of the last step

    auto f = [](double v) { return float(v); };
    QTest::newRow("set at 22") << "in; speed 22; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);
    QTest::newRow("set at exactly 3.0 refused") << "in; speed 3; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set with a NaN speed refused") << "in; speed nan; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set in qualifying refused") << "qual; speed 30; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set in a race with laps refused") << "race5; speed 30; coastR" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set in a race without laps") << "race; speed 30; coastL" << 1 << 30.0f << "Cruise: Hold 108 km/h" << (Writes | Sends);
    QTest::newRow("coast left") << "in; speed 22; coastL; coastL" << 1 << f(21.722200393676758) << "Cruise: Hold 78 km/h" << (Writes | Sends);
    QTest::newRow("coast right") << "in; speed 22; coastL; coastR" << 1 << f(19.222200393676758) << "Cruise: Hold 69 km/h" << (Writes | Sends);
    QTest::newRow("coast from 3.2 to the floor") << "in; speed 3.2; coastL; coastL" << 1 << 3.1f << "Cruise: Hold 11 km/h" << (Writes | Sends);
    // Exactly 3.0 is "3.0 or less": the floor, not a target that may not be engaged.
    QTest::newRow("coast onto exactly 3.0: the floor") << "in; speed 3.2778; coastL; coastL" << 1 << 3.1f << "Cruise: Hold 11 km/h" << (Writes | Sends);
    QTest::newRow("coast from 3.3 stays above 3") << "in; speed 3.3; coastL; coastL" << 1 << f(3.022199869155884) << "Cruise: Hold 11 km/h" << (Writes | Sends);
    QTest::newRow("coast right from 5 to the floor") << "in; speed 5; coastL; coastR" << 1 << 3.1f << "Cruise: Hold 11 km/h" << (Writes | Sends);
    QTest::newRow("accel left") << "in; speed 22; coastL; accelL" << 1 << f(22.277799606323242) << "Cruise: Hold 80 km/h" << (Writes | Sends);
    QTest::newRow("accel right") << "in; speed 22; coastL; accelR" << 1 << f(24.777799606323242) << "Cruise: Hold 89 km/h" << (Writes | Sends);
    QTest::newRow("ctrl is a small step") << "in; speed 22; coastL; accelC" << 1 << f(22.277799606323242) << "Cruise: Hold 80 km/h" << (Writes | Sends);
    QTest::newRow("shift is a small step") << "in; speed 22; coastL; coastS" << 1 << f(21.722200393676758) << "Cruise: Hold 78 km/h" << (Writes | Sends);
    QTest::newRow("right with ctrl is a large step") << "in; speed 22; coastL; accelX" << 1 << f(24.777799606323242) << "Cruise: Hold 89 km/h" << (Writes | Sends);
    // One cap for every way of raising the target: 400 km/h; a target above it (Set at a higher speed) is never lowered by raising it.
    QTest::newRow("accel stops at 400 km/h") << "in; speed 110; coastL; accelR" << 1 << f(400.0 / double(3.6f)) << "Cruise: Hold 400 km/h" << (Writes | Sends);
    // In the driver's unit: mph steps by 1 and 10 mph and shows mph; the game's follows its telemetry.
    const float mph50 = f(50 * 1609.344 / 3600);
    QTest::newRow("mph: the status in mph") << "units mph; in; speed 22.352; coastL" << 1 << mph50 << "Cruise: Hold 50 mph" << (Writes | Sends);
    QTest::newRow("mph: a left click is 1 mph") << "units mph; in; speed 22.352; coastL; accelL" << 1 << mph50 + 0.44704f << "Cruise: Hold 51 mph" << (Writes | Sends);
    QTest::newRow("mph: a right click is 10 mph") << "units mph; in; speed 22.352; coastL; coastR" << 1 << mph50 - 4.4704f << "Cruise: Hold 40 mph" << (Writes | Sends);
    // One cap in mph too: 400 km/h is 248.55 mph, so the steps stop at 248, the number cc takes.
    QTest::newRow("mph: accel stops at 248 mph") << "units mph; in; speed 110; coastL; accelR" << 1 << f(248 * 1609.344 / 3600) << "Cruise: Hold 248 mph" << (Writes | Sends);
    QTest::newRow("mph: set above the cap, accel keeps it") << "units mph; in; speed 111; coastL; accelL" << 1 << 111.0f << "Cruise: Hold 248 mph" << (Writes | Sends);
    QTest::newRow("game: km/h until the telemetry says") << "units game; in; speed 22; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);
    QTest::newRow("game: the driver's mph") << "units game; in; speed 22.352 mph; coastL" << 1 << mph50 << "Cruise: Hold 50 mph" << (Writes | Sends);
    QTest::newRow("game: mph steps") << "units game; in; speed 22.352 mph; coastL; accelR" << 1 << mph50 + 4.4704f << "Cruise: Hold 60 mph" << (Writes | Sends);
    QTest::newRow("game: the unit changed, the status at once") << "units game; in; speed 22.352; coastL; speed 22.352 mph" << 1 << mph50 << "Cruise: Hold 50 mph" << (Writes | Sends);
    QTest::newRow("game: the same unit, nothing drawn") << "units game; in; speed 22.352; coastL; speed 22.352" << 1 << mph50 << "Cruise: Hold 80 km/h" << Effects(Writes);
    QTest::newRow("mph: the game's unit changes nothing") << "units mph; in; speed 22.352; coastL; speed 22.352 mph" << 1 << mph50 << "Cruise: Hold 50 mph" << Effects(Writes);
    QTest::newRow("accel above 400 km/h keeps the speed") << "in; speed 120; coastL; accelL" << 1 << 120.0f << "Cruise: Hold 432 km/h" << (Writes | Sends);
    QTest::newRow("resume right after start refused") << "in; speed 22; accelL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("brake: the block shows it at once") << "in; speed 22; coastL; brake" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("brake, then resume") << "in; speed 22; coastL; brake; accelL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);
    QTest::newRow("brake, then set at the new speed") << "in; speed 22; coastL; brake; speed 25; coastL" << 1 << 25.0f << "Cruise: Hold 90 km/h" << (Writes | Sends);
    QTest::newRow("resume keeps the coasted target") << "in; speed 22; coastL; coastR; brake; accelL" << 1 << f(19.222200393676758) << "Cruise: Hold 69 km/h" << (Writes | Sends);
    QTest::newRow("status while engaged") << "in; speed 22; coastL; status" << 0 << 0.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("status, then resume refused") << "in; speed 22; coastL; status; accelL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("status while off still writes and sends") << "in; status" << 0 << 0.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("qualifying drops the cruise") << "in; speed 22; coastL; qual" << 0 << 0.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("race with laps drops the cruise") << "in; speed 22; coastL; race5" << 0 << 0.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("after qualifying, resume refused") << "in; speed 22; coastL; qual; accelL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("qualifying forgets a disengaged cruise") << "in; speed 22; coastL; brake; qual; in; accelL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("forbidden while off writes nothing") << "in; qual" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("leaving after a disengage") << "in; speed 22; coastL; brake; out" << 0 << 0.0f << QString() << Effects(Writes);
    QTest::newRow("set with an infinite speed refused") << "in; speed inf; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set before the panel was ever shown") << "out; speed 22; coastL" << 0 << 0.0f << QString() << Effects();
    QTest::newRow("status before the panel is shown") << "status" << 0 << 0.0f << QString() << Effects(PanelOnly);
    QTest::newRow("set after leaving the game ignored") << "in; speed 22; out; coastL" << 0 << 0.0f << QString() << Effects();
    QTest::newRow("resume after leaving the game ignored") << "in; speed 22; coastL; brake; out; accelL" << 0 << 0.0f << QString() << Effects();
    QTest::newRow("status after leaving the game ignored") << "in; out; status" << 0 << 0.0f << QString() << Effects(PanelOnly);

    // SHIFT+B hides the panel (the simulator takes the buttons away) and recalls it.
    QTest::newRow("hidden: a stray click changes nothing") << "in; speed 22; hide; coastL" << 0 << 0.0f << QString() << Effects(PanelOnly);
    QTest::newRow("hidden: the brake still drops cruise, no lone button") << "in; speed 22; coastL; hide; brake" << 0 << 22.0f << QString() << Effects(Writes);
    QTest::newRow("hidden: recalled with the held speed") << "in; speed 22; coastL; hide; recall" << 1 << 22.0f << "Cruise: Hold 79 km/h" << Effects(Sends);
    QTest::newRow("hidden: recalled after a disengage") << "in; speed 22; coastL; hide; brake; recall" << 0 << 22.0f << "Cruise: off" << Effects(Sends);
    QTest::newRow("hidden: leaving the game still switches off") << "in; speed 22; coastL; hide; out" << 0 << 0.0f << QString() << Effects(Writes);
    QTest::newRow("hidden: stays hidden in the next game") << "in; hide; out; in" << 0 << 0.0f << QString() << Effects();
    QTest::newRow("hidden: recalled in the next game") << "in; hide; out; in; recall" << 0 << 0.0f << "Cruise: off" << Effects(Sends);
    QTest::newRow("hidden: recalled outside the game, nothing") << "in; hide; out; recall" << 0 << 0.0f << QString() << Effects();
    QTest::newRow("hidden, recalled: clicks work again") << "in; speed 22; hide; recall; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);

    // Cruise belongs to the car it was set on.
    QTest::newRow("set refused with no car in view") << "in; speed 22; car 0; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("the view switches to another car: off as with a pedal") << "in; speed 22; coastL; car 2" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("no car in view any more: off") << "in; speed 22; coastL; car 0" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("the same car: still engaged") << "in; speed 22; coastL; car 1" << 1 << 22.0f << "Cruise: Hold 79 km/h" << Effects(Writes);
    QTest::newRow("resume refused on another car") << "in; speed 22; coastL; car 2; accelL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("resume on the driver's car under a new player") << "in; speed 22; coastL; npl 4 own; car 4; accelL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);
    // Only on the driver's own car, as the simulator's player list says.
    QTest::newRow("set on the driver's own car") << "in; speed 22; car 1; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);
    QTest::newRow("set on a remote car refused") << "in; speed 22; car 2; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set on an AI car refused") << "in; speed 22; car 3; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set on a car not on the list refused") << "in; speed 22; car 9; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set with no player list refused") << "nolist; in; speed 22; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("set once the list has come") << "nolist; in; npl 1 own; speed 22; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);
    QTest::newRow("set with the list cleared refused") << "in; cleared; speed 22; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("the driver's car to the pits: off") << "in; speed 22; coastL; pits 1" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("another car to the pits: kept") << "in; speed 22; coastL; pits 2" << 1 << 22.0f << "Cruise: Hold 79 km/h" << Effects();
    QTest::newRow("the driver's car leaves: off") << "in; speed 22; coastL; left 1" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("another car leaves: kept") << "in; speed 22; coastL; left 2" << 1 << 22.0f << "Cruise: Hold 79 km/h" << Effects();
    QTest::newRow("the driver's car taken over: off") << "in; speed 22; coastL; takeover 1 remote" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("a car taken over by the driver") << "in; speed 22; takeover 2 own; car 2; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);
    // Taken over, and whose it is now not said yet: no longer the driver's for sure.
    QTest::newRow("the driver's car taken over, no list yet: off") << "in; speed 22; coastL; toc 1" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("set on a car taken over, no list yet: refused") << "in; speed 22; toc 1; coastL" << 0 << 0.0f << "Cruise: off" << Effects();
    QTest::newRow("the list cleared: off") << "in; speed 22; coastL; cleared" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("multiplayer ended: off") << "in; speed 22; coastL; mpe" << 0 << 22.0f << "Cruise: off" << (Writes | Sends);
    QTest::newRow("the driver's car leaves the pits: kept") << "in; speed 22; coastL; npl 1 own" << 1 << 22.0f << "Cruise: Hold 79 km/h" << Effects();
    QTest::newRow("resume after the pits") << "in; speed 22; coastL; pits 1; npl 1 own; accelL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << (Writes | Sends);
    QTest::newRow("resume refused with no car in view") << "in; speed 22; coastL; car 0; accelL" << 0 << 0.0f << "Cruise: off" << Effects();
}

void typedCommandRows()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("engaged");
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("answer"); // empty: none
    QTest::addColumn<Effects>("effects");

    auto kmh = [](double v) { return float(v / double(3.6f)); };
    const QString usage = "Tachyline: cc 80 holds 80 km/h, cc +5 / cc -5 change it, cc on resumes, cc off, cc follow 2|off";
    QTest::newRow("cc 80 holds 80 km/h") << "in; speed 10; type cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h" << Effects();
    QTest::newRow("with its /o") << "in; speed 10; type /o cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h" << Effects();
    QTest::newRow("behind the name, at TextStart") << "in; speed 10; type@9 Racer  : cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h" << Effects();
    QTest::newRow("a decimal speed") << "in; speed 10; type cc 55.6" << 1 << kmh(55.6) << "Cruise: Hold 56 km/h" << "Tachyline: holding 56 km/h" << Effects();
    QTest::newRow("while engaged: a new target") << "in; speed 22; coastL; type cc 50" << 1 << kmh(50) << "Cruise: Hold 50 km/h" << "Tachyline: holding 50 km/h" << Effects();
    QTest::newRow("not in the game") << "out; speed 10; type cc 80" << 0 << 0.0f << QString() << "Tachyline: not in the game" << Effects();
    QTest::newRow("qualifying") << "qual; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is not allowed in this session" << Effects();
    QTest::newRow("a race with laps") << "race5; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is not allowed in this session" << Effects();
    QTest::newRow("no telemetry yet") << "in; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no telemetry" << Effects();
    QTest::newRow("no telemetry that shows the pedals") << "in; speed nan; type cc on" << 0 << 0.0f << "Cruise: off" << "Tachyline: no telemetry" << Effects();
    QTest::newRow("no car in view") << "in; speed 10; car 0; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no car in the telemetry" << Effects();
    QTest::newRow("another player's car") << "in; speed 10; car 2; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: that is not your car" << Effects();
    QTest::newRow("an AI car") << "in; speed 10; car 3; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: that is not your car" << Effects();
    QTest::newRow("cc on with another car in view") << "in; speed 22; coastL; car 2; type cc on" << 0 << 22.0f << "Cruise: off" << "Tachyline: that is not your car" << Effects();
    QTest::newRow("no player list yet") << "nolist; in; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no player list yet" << Effects();
    // The list of a lost connection is no guide to the players of the next one, nor is an empty one.
    QTest::newRow("no player list since the connection came back") << "in; speed 10; lost; in; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no player list yet" << Effects();
    QTest::newRow("a car taken over, no list yet") << "in; speed 10; toc 1; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: that is not your car" << Effects();
    QTest::newRow("a spectator: no car of the driver's") << "in; cleared; npl 2 remote; speed 10; car 2; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: that is not your car" << Effects();
    QTest::newRow("standing still") << "in; speed 3; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: the car must be moving" << Effects();
    QTest::newRow("11 km/h is too slow") << "in; speed 10; type cc 11" << 0 << 0.0f << "Cruise: off" << "Tachyline: 11 km/h is too slow to hold" << Effects();
    QTest::newRow("12 km/h is not") << "in; speed 10; type cc 12" << 1 << kmh(12) << "Cruise: Hold 12 km/h" << "Tachyline: holding 12 km/h" << Effects();
    QTest::newRow("400 km/h") << "in; speed 10; type cc 400" << 1 << kmh(400) << "Cruise: Hold 400 km/h" << "Tachyline: holding 400 km/h" << Effects();
    QTest::newRow("401 km/h is too fast") << "in; speed 10; type cc 401" << 0 << 0.0f << "Cruise: off" << "Tachyline: 400 km/h at most" << Effects();
    QTest::newRow("cc +5") << "in; speed 22; coastL; type cc +5" << 1 << 22.0f + kmh(5) << "Cruise: Hold 84 km/h" << "Tachyline: holding 84 km/h" << Effects();
    QTest::newRow("cc -5") << "in; speed 22; coastL; type cc -5" << 1 << 22.0f - kmh(5) << "Cruise: Hold 74 km/h" << "Tachyline: holding 74 km/h" << Effects();
    QTest::newRow("cc -100 stops at the floor") << "in; speed 22; coastL; type cc -100" << 1 << 3.1f << "Cruise: Hold 11 km/h" << "Tachyline: holding 11 km/h" << Effects();
    QTest::newRow("cc +500 stops at 400") << "in; speed 22; coastL; type cc +500" << 1 << kmh(400) << "Cruise: Hold 400 km/h" << "Tachyline: holding 400 km/h" << Effects();
    const auto mph = [](double v) { return float(v * 1609.344 / 3600); };
    QTest::newRow("mph: cc 50 holds 50 mph") << "units mph; in; speed 10; type cc 50" << 1 << mph(50) << "Cruise: Hold 50 mph" << "Tachyline: holding 50 mph" << Effects();
    QTest::newRow("mph: cc +5 is 5 mph") << "units mph; in; speed 22.352; coastL; type cc +5" << 1 << mph(50) + mph(5) << "Cruise: Hold 55 mph" << "Tachyline: holding 55 mph" << Effects();
    QTest::newRow("mph: 6 mph is too slow") << "units mph; in; speed 10; type cc 6" << 0 << 0.0f << "Cruise: off" << "Tachyline: 6 mph is too slow to hold" << Effects();
    QTest::newRow("mph: the usage in mph") << "units mph; in; type cc" << 0 << 0.0f << "Cruise: off" << "Tachyline: cc 80 holds 80 mph, cc +5 / cc -5 change it, cc on resumes, cc off, cc follow 2|off" << Effects();
    QTest::newRow("mph: 249 mph is too fast") << "units mph; in; speed 10; type cc 249" << 0 << 0.0f << "Cruise: off" << "Tachyline: 248 mph at most" << Effects();
    QTest::newRow("mph: 248 mph, the cap") << "units mph; in; speed 10; type cc 248" << 1 << mph(248) << "Cruise: Hold 248 mph" << "Tachyline: holding 248 mph" << Effects();
    QTest::newRow("mph: 248.5 mph is too fast") << "units mph; in; speed 10; type cc 248.5" << 0 << 0.0f << "Cruise: off" << "Tachyline: 248 mph at most" << Effects();
    QTest::newRow("mph: cc +500 stops at 248") << "units mph; in; speed 22.352; coastL; type cc +500" << 1 << mph(248) << "Cruise: Hold 248 mph" << "Tachyline: holding 248 mph" << Effects();
    QTest::newRow("game: in the driver's mph") << "units game; in; speed 10 mph; type cc 50" << 1 << mph(50) << "Cruise: Hold 50 mph" << "Tachyline: holding 50 mph" << Effects();
    QTest::newRow("cc +5 above 400 keeps the speed") << "in; speed 120; coastL; type cc +5" << 1 << 120.0f << "Cruise: Hold 432 km/h" << "Tachyline: holding 432 km/h" << Effects();
    QTest::newRow("cc -5 above 400 lowers it") << "in; speed 120; coastL; type cc -5" << 1 << 120.0f - kmh(5) << "Cruise: Hold 427 km/h" << "Tachyline: holding 427 km/h" << Effects();
    QTest::newRow("cc -68.4 from 22 onto exactly 3.0: the floor") << "in; speed 22; coastL; type cc -68.4" << 1 << 3.1f << "Cruise: Hold 11 km/h" << "Tachyline: holding 11 km/h" << Effects();
    // Following a slower car: a setting, taken whether cruise is on or off.
    QTest::newRow("cc follow 2") << "in; speed 22; coastL; type cc follow 2" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: following at 2.0 s" << Effects();
    QTest::newRow("cc follow 0.8 while off") << "in; type cc follow 0.8" << 0 << 0.0f << "Cruise: off" << "Tachyline: following at 0.8 s" << Effects();
    QTest::newRow("cc follow 4") << "in; type CC FOLLOW 4" << 0 << 0.0f << "Cruise: off" << "Tachyline: following at 4.0 s" << Effects();
    QTest::newRow("cc follow off") << "in; speed 22; coastL; type cc follow 2; type cc follow off" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: following off" << Effects();
    QTest::newRow("cc follow 5: no such gap") << "in; type cc follow 5" << 0 << 0.0f << "Cruise: off" << "Tachyline: a gap of 0.8 to 4.0 s, or off" << Effects();
    QTest::newRow("cc follow 0.5: no such gap") << "in; speed 22; coastL; type cc follow 0.5" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: a gap of 0.8 to 4.0 s, or off" << Effects();
    QTest::newRow("cc follow near: usage") << "in; type cc follow near" << 0 << 0.0f << "Cruise: off" << usage << Effects();
    QTest::newRow("cc +5 while off") << "in; speed 22; type cc +5" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is off; cc on resumes it" << Effects();
    QTest::newRow("cc off keeps the held speed") << "in; speed 22; coastL; type cc off" << 0 << 22.0f << "Cruise: off" << "Tachyline: cruise off" << Effects();
    QTest::newRow("cc off, then cc on") << "in; speed 22; coastL; type cc off; type cc on" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << Effects();
    QTest::newRow("cc on after a pedal") << "in; speed 22; coastL; brake; type cc on" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << Effects();
    QTest::newRow("cc on with nothing to resume") << "in; speed 22; type cc on" << 0 << 0.0f << "Cruise: off" << "Tachyline: no held speed to resume" << Effects();
    QTest::newRow("cc on outside the game") << "out; type cc on" << 0 << 0.0f << QString() << "Tachyline: not in the game" << Effects();
    QTest::newRow("CC ON, any case") << "in; speed 22; coastL; brake; type CC ON" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << Effects();
    QTest::newRow("cc alone: usage") << "in; type cc" << 0 << 0.0f << "Cruise: off" << usage << Effects();
    QTest::newRow("cc fast: usage") << "in; type cc fast" << 0 << 0.0f << "Cruise: off" << usage << Effects();
    QTest::newRow("cc 80 90: usage") << "in; speed 10; type cc 80 90" << 0 << 0.0f << "Cruise: off" << usage << Effects();
    QTest::newRow("cc +: usage") << "in; speed 22; coastL; type cc +" << 1 << 22.0f << "Cruise: Hold 79 km/h" << usage << Effects();
    QTest::newRow("cc +-5: usage") << "in; speed 22; coastL; type cc +-5" << 1 << 22.0f << "Cruise: Hold 79 km/h" << usage << Effects();
    // A dot for decimals, and no group separators: "0,100" is no hundred, "1,000" no thousand.
    QTest::newRow("cc 0,100: usage") << "in; speed 10; type cc 0,100" << 0 << 0.0f << "Cruise: off" << usage << Effects();
    QTest::newRow("cc 1,000: usage") << "in; speed 10; type cc 1,000" << 0 << 0.0f << "Cruise: off" << usage << Effects();
    QTest::newRow("another program's command left alone") << "in; speed 10; type ccw 80" << 0 << 0.0f << "Cruise: off" << QString() << Effects();
    QTest::newRow("another program's word left alone") << "in; speed 10; type hello" << 0 << 0.0f << "Cruise: off" << QString() << Effects();
    QTest::newRow("a chat line is no command") << "in; speed 10; say cc 80" << 0 << 0.0f << "Cruise: off" << QString() << Effects();
    // The panel's buttons as words, for hotkey tools and the wheel's buttons.
    const float small = CruiseControl::smallStep;
    const float large = CruiseControl::largeStep;
    QTest::newRow("cc set engages at the current speed") << "in; speed 22; type cc set" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << Effects();
    QTest::newRow("cc coast large while off sets") << "in; speed 22; type cc coast large" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << Effects();
    QTest::newRow("cc coast") << "in; speed 22; coastL; type cc coast" << 1 << 22.0f - small << "Cruise: Hold 78 km/h" << "Tachyline: holding 78 km/h" << Effects();
    QTest::newRow("cc coast large") << "in; speed 22; coastL; type cc coast large" << 1 << 22.0f - large << "Cruise: Hold 69 km/h" << "Tachyline: holding 69 km/h" << Effects();
    QTest::newRow("cc accel") << "in; speed 22; coastL; type cc accel" << 1 << 22.0f + small << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h" << Effects();
    QTest::newRow("CC ACCEL LARGE") << "in; speed 22; coastL; type CC ACCEL LARGE" << 1 << 22.0f + large << "Cruise: Hold 89 km/h" << "Tachyline: holding 89 km/h" << Effects();
    QTest::newRow("cc accel resumes after a pedal") << "in; speed 22; coastL; brake; type cc accel" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << Effects();
    QTest::newRow("cc accel with nothing to resume") << "in; speed 22; type cc accel" << 0 << 0.0f << "Cruise: off" << "Tachyline: no held speed to resume" << Effects();
    QTest::newRow("cc set standing still") << "in; speed 2; type cc set" << 0 << 0.0f << "Cruise: off" << "Tachyline: the car must be moving" << Effects();
    QTest::newRow("cc set outside the game") << "out; speed 22; type cc set" << 0 << 0.0f << QString() << "Tachyline: not in the game" << Effects();
    QTest::newRow("cc coast 10: usage") << "in; speed 22; coastL; type cc coast 10" << 1 << 22.0f << "Cruise: Hold 79 km/h" << usage << Effects();
    QTest::newRow("cc follow turns following on at 2 s") << "in; speed 22; coastL; type cc follow" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: following at 2.0 s" << Effects();
    QTest::newRow("cc follow again turns it off") << "in; speed 22; coastL; type cc follow; type cc follow" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: following off" << Effects();
    QTest::newRow("cc follow after cc follow 3: off") << "in; type cc follow 3; type cc follow" << 0 << 0.0f << "Cruise: off" << "Tachyline: following off" << Effects();
    QTest::newRow("with the panel hidden: works, nothing on screen") << "in; speed 10; hide; type cc 80" << 1 << kmh(80) << QString() << "Tachyline: holding 80 km/h" << Effects();
}

void pedalRows()
{
    const float nan_ = std::numeric_limits<float>::quiet_NaN();
    QTest::addColumn<bool>("engaged");
    QTest::addColumn<float>("brake");
    QTest::addColumn<float>("clutch");
    QTest::addColumn<int>("plid");
    QTest::addColumn<bool>("dropped");

    const float threshold = CruiseControl::pedalThreshold;
    const float above = std::nextafter(threshold, 1.0f);
    QTest::newRow("engaged, brake 0.06") << true << 0.06f << 0.0f << 5 << true;
    QTest::newRow("engaged, clutch 1.0") << true << 0.0f << 1.0f << 5 << true;
    QTest::newRow("engaged, brake exactly 0.05") << true << threshold << 0.0f << 5 << false;
    QTest::newRow("engaged, brake just above 0.05") << true << above << 0.0f << 5 << true;
    QTest::newRow("engaged, clutch exactly 0.05") << true << 0.0f << threshold << 5 << false;
    QTest::newRow("engaged, brake NaN") << true << nan_ << 0.0f << 5 << false;
    QTest::newRow("engaged, brake NaN, clutch pressed") << true << nan_ << 0.5f << 5 << true;
    QTest::newRow("engaged, no pedal") << true << 0.0f << 0.0f << 5 << false;
    QTest::newRow("engaged, negative pedal") << true << -1.0f << 0.0f << 5 << false;
    QTest::newRow("not engaged, brake 1.0") << false << 1.0f << 0.0f << 5 << false;
    QTest::newRow("engaged, the view switched to another car") << true << 0.0f << 0.0f << 6 << true;
    QTest::newRow("engaged, rejoined as a new player") << true << 0.0f << 0.0f << 200 << true;
    QTest::newRow("engaged, no car viewed") << true << 0.0f << 0.0f << 0 << true;
    QTest::newRow("engaged, another car braking") << true << 1.0f << 0.0f << 6 << true;
    QTest::newRow("not engaged, another car") << false << 0.0f << 0.0f << 6 << false;
}
// clang-format on

} // namespace CruiseTables
