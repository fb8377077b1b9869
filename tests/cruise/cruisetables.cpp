#include "cruisetables.h"

#include "packets/packettype.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace LFSPackets;

namespace CruiseTables {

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
    QTest::addColumn<bool>("lastWrote"); // the last step wrote the shared block
    QTest::addColumn<bool>("lastSent");  // the last step sent the status button
    // A matter of the panel (a click it does not pass on), not of the cruise
    // rules: the core alone does not run it.
    QTest::addColumn<bool>("panelOnly");

    auto f = [](double v) { return float(v); };
    QTest::newRow("set at 22") << "in; speed 22; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;
    QTest::newRow("set at exactly 3.0 refused") << "in; speed 3; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set with a NaN speed refused") << "in; speed nan; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set in qualifying refused") << "qual; speed 30; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set in a race with laps refused") << "race5; speed 30; coastR" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set in a race without laps") << "race; speed 30; coastL" << 1 << 30.0f << "Cruise: Hold 108 km/h" << true << true << false;
    QTest::newRow("coast left") << "in; speed 22; coastL; coastL" << 1 << f(21.722200393676758) << "Cruise: Hold 78 km/h" << true << true << false;
    QTest::newRow("coast right") << "in; speed 22; coastL; coastR" << 1 << f(19.222200393676758) << "Cruise: Hold 69 km/h" << true << true << false;
    QTest::newRow("coast from 3.2 to the floor") << "in; speed 3.2; coastL; coastL" << 1 << 3.1f << "Cruise: Hold 11 km/h" << true << true << false;
    // Exactly 3.0 is "3.0 or less": the floor, not a target that may not be engaged.
    QTest::newRow("coast onto exactly 3.0: the floor") << "in; speed 3.2778; coastL; coastL" << 1 << 3.1f << "Cruise: Hold 11 km/h" << true << true << false;
    QTest::newRow("coast from 3.3 stays above 3") << "in; speed 3.3; coastL; coastL" << 1 << f(3.022199869155884) << "Cruise: Hold 11 km/h" << true << true << false;
    QTest::newRow("coast right from 5 to the floor") << "in; speed 5; coastL; coastR" << 1 << 3.1f << "Cruise: Hold 11 km/h" << true << true << false;
    QTest::newRow("accel left") << "in; speed 22; coastL; accelL" << 1 << f(22.277799606323242) << "Cruise: Hold 80 km/h" << true << true << false;
    QTest::newRow("accel right") << "in; speed 22; coastL; accelR" << 1 << f(24.777799606323242) << "Cruise: Hold 89 km/h" << true << true << false;
    QTest::newRow("ctrl is a small step") << "in; speed 22; coastL; accelC" << 1 << f(22.277799606323242) << "Cruise: Hold 80 km/h" << true << true << false;
    QTest::newRow("shift is a small step") << "in; speed 22; coastL; coastS" << 1 << f(21.722200393676758) << "Cruise: Hold 78 km/h" << true << true << false;
    QTest::newRow("right with ctrl is a large step") << "in; speed 22; coastL; accelX" << 1 << f(24.777799606323242) << "Cruise: Hold 89 km/h" << true << true << false;
    // One cap for every way of raising the target: 400 km/h; a target above it (Set at a higher speed) is never lowered by raising it.
    QTest::newRow("accel stops at 400 km/h") << "in; speed 110; coastL; accelR" << 1 << f(400.0 / double(3.6f)) << "Cruise: Hold 400 km/h" << true << true << false;
    // In the driver's unit: mph steps by 1 and 10 mph and shows mph; the game's follows its telemetry.
    const float mph50 = f(50 * 1609.344 / 3600);
    QTest::newRow("mph: the status in mph") << "units mph; in; speed 22.352; coastL" << 1 << mph50 << "Cruise: Hold 50 mph" << true << true << false;
    QTest::newRow("mph: a left click is 1 mph") << "units mph; in; speed 22.352; coastL; accelL" << 1 << mph50 + 0.44704f << "Cruise: Hold 51 mph" << true << true << false;
    QTest::newRow("mph: a right click is 10 mph") << "units mph; in; speed 22.352; coastL; coastR" << 1 << mph50 - 4.4704f << "Cruise: Hold 40 mph" << true << true << false;
    // One cap in mph too: 400 km/h is 248.55 mph, so the steps stop at 248, the number cc takes.
    QTest::newRow("mph: accel stops at 248 mph") << "units mph; in; speed 110; coastL; accelR" << 1 << f(248 * 1609.344 / 3600) << "Cruise: Hold 248 mph" << true << true << false;
    QTest::newRow("mph: set above the cap, accel keeps it") << "units mph; in; speed 111; coastL; accelL" << 1 << 111.0f << "Cruise: Hold 248 mph" << true << true << false;
    QTest::newRow("game: km/h until the telemetry says") << "units game; in; speed 22; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;
    QTest::newRow("game: the driver's mph") << "units game; in; speed 22.352 mph; coastL" << 1 << mph50 << "Cruise: Hold 50 mph" << true << true << false;
    QTest::newRow("game: mph steps") << "units game; in; speed 22.352 mph; coastL; accelR" << 1 << mph50 + 4.4704f << "Cruise: Hold 60 mph" << true << true << false;
    QTest::newRow("game: the unit changed, the status at once") << "units game; in; speed 22.352; coastL; speed 22.352 mph" << 1 << mph50 << "Cruise: Hold 50 mph" << true << true << false;
    QTest::newRow("game: the same unit, nothing drawn") << "units game; in; speed 22.352; coastL; speed 22.352" << 1 << mph50 << "Cruise: Hold 80 km/h" << true << false << false;
    QTest::newRow("mph: the game's unit changes nothing") << "units mph; in; speed 22.352; coastL; speed 22.352 mph" << 1 << mph50 << "Cruise: Hold 50 mph" << true << false << false;
    QTest::newRow("accel above 400 km/h keeps the speed") << "in; speed 120; coastL; accelL" << 1 << 120.0f << "Cruise: Hold 432 km/h" << true << true << false;
    QTest::newRow("resume right after start refused") << "in; speed 22; accelL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("brake: the block shows it at once") << "in; speed 22; coastL; brake" << 0 << 22.0f << "Cruise: off" << true << true << false;
    QTest::newRow("brake, then resume") << "in; speed 22; coastL; brake; accelL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;
    QTest::newRow("brake, then set at the new speed") << "in; speed 22; coastL; brake; speed 25; coastL" << 1 << 25.0f << "Cruise: Hold 90 km/h" << true << true << false;
    QTest::newRow("resume keeps the coasted target") << "in; speed 22; coastL; coastR; brake; accelL" << 1 << f(19.222200393676758) << "Cruise: Hold 69 km/h" << true << true << false;
    QTest::newRow("status while engaged") << "in; speed 22; coastL; status" << 0 << 0.0f << "Cruise: off" << true << true << false;
    QTest::newRow("status, then resume refused") << "in; speed 22; coastL; status; accelL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("status while off still writes and sends") << "in; status" << 0 << 0.0f << "Cruise: off" << true << true << false;
    QTest::newRow("qualifying drops the cruise") << "in; speed 22; coastL; qual" << 0 << 0.0f << "Cruise: off" << true << true << false;
    QTest::newRow("race with laps drops the cruise") << "in; speed 22; coastL; race5" << 0 << 0.0f << "Cruise: off" << true << true << false;
    QTest::newRow("after qualifying, resume refused") << "in; speed 22; coastL; qual; accelL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("qualifying forgets a disengaged cruise") << "in; speed 22; coastL; brake; qual; in; accelL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("forbidden while off writes nothing") << "in; qual" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("leaving after a disengage") << "in; speed 22; coastL; brake; out" << 0 << 0.0f << QString() << true << false << false;
    QTest::newRow("set with an infinite speed refused") << "in; speed inf; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set before the panel was ever shown") << "out; speed 22; coastL" << 0 << 0.0f << QString() << false << false << false;
    QTest::newRow("status before the panel is shown") << "status" << 0 << 0.0f << QString() << false << false << true;
    QTest::newRow("set after leaving the game ignored") << "in; speed 22; out; coastL" << 0 << 0.0f << QString() << false << false << false;
    QTest::newRow("resume after leaving the game ignored") << "in; speed 22; coastL; brake; out; accelL" << 0 << 0.0f << QString() << false << false << false;
    QTest::newRow("status after leaving the game ignored") << "in; out; status" << 0 << 0.0f << QString() << false << false << true;

    // SHIFT+B hides the panel (the simulator takes the buttons away) and recalls it.
    QTest::newRow("hidden: a stray click changes nothing") << "in; speed 22; hide; coastL" << 0 << 0.0f << QString() << false << false << true;
    QTest::newRow("hidden: the brake still drops cruise, no lone button") << "in; speed 22; coastL; hide; brake" << 0 << 22.0f << QString() << true << false << false;
    QTest::newRow("hidden: recalled with the held speed") << "in; speed 22; coastL; hide; recall" << 1 << 22.0f << "Cruise: Hold 79 km/h" << false << true << false;
    QTest::newRow("hidden: recalled after a disengage") << "in; speed 22; coastL; hide; brake; recall" << 0 << 22.0f << "Cruise: off" << false << true << false;
    QTest::newRow("hidden: leaving the game still switches off") << "in; speed 22; coastL; hide; out" << 0 << 0.0f << QString() << true << false << false;
    QTest::newRow("hidden: stays hidden in the next game") << "in; hide; out; in" << 0 << 0.0f << QString() << false << false << false;
    QTest::newRow("hidden: recalled in the next game") << "in; hide; out; in; recall" << 0 << 0.0f << "Cruise: off" << false << true << false;
    QTest::newRow("hidden: recalled outside the game, nothing") << "in; hide; out; recall" << 0 << 0.0f << QString() << false << false << false;
    QTest::newRow("hidden, recalled: clicks work again") << "in; speed 22; hide; recall; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;

    // Cruise belongs to the car it was set on.
    QTest::newRow("set refused with no car in view") << "in; speed 22; car 0; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("the view switches to another car: off as with a pedal") << "in; speed 22; coastL; car 2" << 0 << 22.0f << "Cruise: off" << true << true << false;
    QTest::newRow("no car in view any more: off") << "in; speed 22; coastL; car 0" << 0 << 22.0f << "Cruise: off" << true << true << false;
    QTest::newRow("the same car: still engaged") << "in; speed 22; coastL; car 1" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << false << false;
    QTest::newRow("resume refused on another car") << "in; speed 22; coastL; car 2; accelL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("resume on the driver's car under a new player") << "in; speed 22; coastL; npl 4 own; car 4; accelL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;
    // Only on the driver's own car, as the simulator's player list says.
    QTest::newRow("set on the driver's own car") << "in; speed 22; car 1; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;
    QTest::newRow("set on a remote car refused") << "in; speed 22; car 2; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set on an AI car refused") << "in; speed 22; car 3; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set on a car not on the list refused") << "in; speed 22; car 9; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set with no player list refused") << "nolist; in; speed 22; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("set once the list has come") << "nolist; in; npl 1 own; speed 22; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;
    QTest::newRow("set with the list cleared refused") << "in; cleared; speed 22; coastL" << 0 << 0.0f << "Cruise: off" << false << false << false;
    QTest::newRow("the driver's car to the pits: off") << "in; speed 22; coastL; pits 1" << 0 << 22.0f << "Cruise: off" << true << true << false;
    QTest::newRow("another car to the pits: kept") << "in; speed 22; coastL; pits 2" << 1 << 22.0f << "Cruise: Hold 79 km/h" << false << false << false;
    QTest::newRow("the driver's car leaves: off") << "in; speed 22; coastL; left 1" << 0 << 22.0f << "Cruise: off" << true << true << false;
    QTest::newRow("another car leaves: kept") << "in; speed 22; coastL; left 2" << 1 << 22.0f << "Cruise: Hold 79 km/h" << false << false << false;
    QTest::newRow("the driver's car taken over: off") << "in; speed 22; coastL; takeover 1 remote" << 0 << 22.0f << "Cruise: off" << true << true << false;
    QTest::newRow("a car taken over by the driver") << "in; speed 22; takeover 2 own; car 2; coastL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;
    QTest::newRow("the list cleared: off") << "in; speed 22; coastL; cleared" << 0 << 22.0f << "Cruise: off" << true << true << false;
    QTest::newRow("multiplayer ended: off") << "in; speed 22; coastL; mpe" << 0 << 22.0f << "Cruise: off" << true << true << false;
    QTest::newRow("the driver's car leaves the pits: kept") << "in; speed 22; coastL; npl 1 own" << 1 << 22.0f << "Cruise: Hold 79 km/h" << false << false << false;
    QTest::newRow("resume after the pits") << "in; speed 22; coastL; pits 1; npl 1 own; accelL" << 1 << 22.0f << "Cruise: Hold 79 km/h" << true << true << false;
    QTest::newRow("resume refused with no car in view") << "in; speed 22; coastL; car 0; accelL" << 0 << 0.0f << "Cruise: off" << false << false << false;
}

void typedCommandRows()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("engaged");
    QTest::addColumn<float>("target");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("answer"); // empty: none
    QTest::addColumn<bool>("panelOnly");

    auto kmh = [](double v) { return float(v / double(3.6f)); };
    const QString usage = "Tachyline: cc 80 holds 80 km/h, cc +5 / cc -5 change it, cc on resumes, cc off";
    QTest::newRow("cc 80 holds 80 km/h") << "in; speed 10; type cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h" << false;
    QTest::newRow("with its /o") << "in; speed 10; type /o cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h" << false;
    QTest::newRow("behind the name, at TextStart") << "in; speed 10; type@9 Racer  : cc 80" << 1 << kmh(80) << "Cruise: Hold 80 km/h" << "Tachyline: holding 80 km/h" << false;
    QTest::newRow("a decimal speed") << "in; speed 10; type cc 55.6" << 1 << kmh(55.6) << "Cruise: Hold 56 km/h" << "Tachyline: holding 56 km/h" << false;
    QTest::newRow("while engaged: a new target") << "in; speed 22; coastL; type cc 50" << 1 << kmh(50) << "Cruise: Hold 50 km/h" << "Tachyline: holding 50 km/h" << false;
    QTest::newRow("not in the game") << "out; speed 10; type cc 80" << 0 << 0.0f << QString() << "Tachyline: not in the game" << false;
    QTest::newRow("qualifying") << "qual; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is not allowed in this session" << false;
    QTest::newRow("a race with laps") << "race5; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is not allowed in this session" << false;
    QTest::newRow("no telemetry yet") << "in; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no telemetry" << false;
    QTest::newRow("no telemetry that shows the pedals") << "in; speed nan; type cc on" << 0 << 0.0f << "Cruise: off" << "Tachyline: no telemetry" << false;
    QTest::newRow("no car in view") << "in; speed 10; car 0; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no car in the telemetry" << false;
    QTest::newRow("another player's car") << "in; speed 10; car 2; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: that is not your car" << false;
    QTest::newRow("an AI car") << "in; speed 10; car 3; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: that is not your car" << false;
    QTest::newRow("cc on with another car in view") << "in; speed 22; coastL; car 2; type cc on" << 0 << 22.0f << "Cruise: off" << "Tachyline: that is not your car" << false;
    QTest::newRow("no player list yet") << "nolist; in; speed 10; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: no player list yet" << false;
    QTest::newRow("a spectator: no car of the driver's") << "in; cleared; npl 2 remote; speed 10; car 2; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: that is not your car" << false;
    QTest::newRow("standing still") << "in; speed 3; type cc 80" << 0 << 0.0f << "Cruise: off" << "Tachyline: the car must be moving" << false;
    QTest::newRow("11 km/h is too slow") << "in; speed 10; type cc 11" << 0 << 0.0f << "Cruise: off" << "Tachyline: 11 km/h is too slow to hold" << false;
    QTest::newRow("12 km/h is not") << "in; speed 10; type cc 12" << 1 << kmh(12) << "Cruise: Hold 12 km/h" << "Tachyline: holding 12 km/h" << false;
    QTest::newRow("400 km/h") << "in; speed 10; type cc 400" << 1 << kmh(400) << "Cruise: Hold 400 km/h" << "Tachyline: holding 400 km/h" << false;
    QTest::newRow("401 km/h is too fast") << "in; speed 10; type cc 401" << 0 << 0.0f << "Cruise: off" << "Tachyline: 400 km/h at most" << false;
    QTest::newRow("cc +5") << "in; speed 22; coastL; type cc +5" << 1 << 22.0f + kmh(5) << "Cruise: Hold 84 km/h" << "Tachyline: holding 84 km/h" << false;
    QTest::newRow("cc -5") << "in; speed 22; coastL; type cc -5" << 1 << 22.0f - kmh(5) << "Cruise: Hold 74 km/h" << "Tachyline: holding 74 km/h" << false;
    QTest::newRow("cc -100 stops at the floor") << "in; speed 22; coastL; type cc -100" << 1 << 3.1f << "Cruise: Hold 11 km/h" << "Tachyline: holding 11 km/h" << false;
    QTest::newRow("cc +500 stops at 400") << "in; speed 22; coastL; type cc +500" << 1 << kmh(400) << "Cruise: Hold 400 km/h" << "Tachyline: holding 400 km/h" << false;
    const auto mph = [](double v) { return float(v * 1609.344 / 3600); };
    QTest::newRow("mph: cc 50 holds 50 mph") << "units mph; in; speed 10; type cc 50" << 1 << mph(50) << "Cruise: Hold 50 mph" << "Tachyline: holding 50 mph" << false;
    QTest::newRow("mph: cc +5 is 5 mph") << "units mph; in; speed 22.352; coastL; type cc +5" << 1 << mph(50) + mph(5) << "Cruise: Hold 55 mph" << "Tachyline: holding 55 mph" << false;
    QTest::newRow("mph: 6 mph is too slow") << "units mph; in; speed 10; type cc 6" << 0 << 0.0f << "Cruise: off" << "Tachyline: 6 mph is too slow to hold" << false;
    QTest::newRow("mph: the usage in mph") << "units mph; in; type cc" << 0 << 0.0f << "Cruise: off" << "Tachyline: cc 80 holds 80 mph, cc +5 / cc -5 change it, cc on resumes, cc off" << false;
    QTest::newRow("mph: 249 mph is too fast") << "units mph; in; speed 10; type cc 249" << 0 << 0.0f << "Cruise: off" << "Tachyline: 248 mph at most" << false;
    QTest::newRow("mph: 248 mph, the cap") << "units mph; in; speed 10; type cc 248" << 1 << mph(248) << "Cruise: Hold 248 mph" << "Tachyline: holding 248 mph" << false;
    QTest::newRow("mph: 248.5 mph is too fast") << "units mph; in; speed 10; type cc 248.5" << 0 << 0.0f << "Cruise: off" << "Tachyline: 248 mph at most" << false;
    QTest::newRow("mph: cc +500 stops at 248") << "units mph; in; speed 22.352; coastL; type cc +500" << 1 << mph(248) << "Cruise: Hold 248 mph" << "Tachyline: holding 248 mph" << false;
    QTest::newRow("game: in the driver's mph") << "units game; in; speed 10 mph; type cc 50" << 1 << mph(50) << "Cruise: Hold 50 mph" << "Tachyline: holding 50 mph" << false;
    QTest::newRow("cc +5 above 400 keeps the speed") << "in; speed 120; coastL; type cc +5" << 1 << 120.0f << "Cruise: Hold 432 km/h" << "Tachyline: holding 432 km/h" << false;
    QTest::newRow("cc -5 above 400 lowers it") << "in; speed 120; coastL; type cc -5" << 1 << 120.0f - kmh(5) << "Cruise: Hold 427 km/h" << "Tachyline: holding 427 km/h" << false;
    QTest::newRow("cc -68.4 from 22 onto exactly 3.0: the floor") << "in; speed 22; coastL; type cc -68.4" << 1 << 3.1f << "Cruise: Hold 11 km/h" << "Tachyline: holding 11 km/h" << false;
    QTest::newRow("cc +5 while off") << "in; speed 22; type cc +5" << 0 << 0.0f << "Cruise: off" << "Tachyline: cruise is off; cc on resumes it" << false;
    QTest::newRow("cc off keeps the held speed") << "in; speed 22; coastL; type cc off" << 0 << 22.0f << "Cruise: off" << "Tachyline: cruise off" << false;
    QTest::newRow("cc off, then cc on") << "in; speed 22; coastL; type cc off; type cc on" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << false;
    QTest::newRow("cc on after a pedal") << "in; speed 22; coastL; brake; type cc on" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << false;
    QTest::newRow("cc on with nothing to resume") << "in; speed 22; type cc on" << 0 << 0.0f << "Cruise: off" << "Tachyline: no held speed to resume" << false;
    QTest::newRow("cc on outside the game") << "out; type cc on" << 0 << 0.0f << QString() << "Tachyline: not in the game" << false;
    QTest::newRow("CC ON, any case") << "in; speed 22; coastL; brake; type CC ON" << 1 << 22.0f << "Cruise: Hold 79 km/h" << "Tachyline: holding 79 km/h" << false;
    QTest::newRow("cc alone: usage") << "in; type cc" << 0 << 0.0f << "Cruise: off" << usage << false;
    QTest::newRow("cc fast: usage") << "in; type cc fast" << 0 << 0.0f << "Cruise: off" << usage << false;
    QTest::newRow("cc 80 90: usage") << "in; speed 10; type cc 80 90" << 0 << 0.0f << "Cruise: off" << usage << false;
    QTest::newRow("cc +: usage") << "in; speed 22; coastL; type cc +" << 1 << 22.0f << "Cruise: Hold 79 km/h" << usage << false;
    QTest::newRow("cc +-5: usage") << "in; speed 22; coastL; type cc +-5" << 1 << 22.0f << "Cruise: Hold 79 km/h" << usage << false;
    // A dot for decimals, and no group separators: "0,100" is no hundred, "1,000" no thousand.
    QTest::newRow("cc 0,100: usage") << "in; speed 10; type cc 0,100" << 0 << 0.0f << "Cruise: off" << usage << false;
    QTest::newRow("cc 1,000: usage") << "in; speed 10; type cc 1,000" << 0 << 0.0f << "Cruise: off" << usage << false;
    QTest::newRow("another program's command left alone") << "in; speed 10; type ccw 80" << 0 << 0.0f << "Cruise: off" << QString() << false;
    QTest::newRow("another program's word left alone") << "in; speed 10; type hello" << 0 << 0.0f << "Cruise: off" << QString() << false;
    QTest::newRow("a chat line is no command") << "in; speed 10; say cc 80" << 0 << 0.0f << "Cruise: off" << QString() << false;
    QTest::newRow("with the panel hidden: works, nothing on screen") << "in; speed 10; hide; type cc 80" << 1 << kmh(80) << QString() << "Tachyline: holding 80 km/h" << false;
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
