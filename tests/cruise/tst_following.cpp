// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/sharedcruiseblock.h"
#include "blockview.h"
#include "cruise/cruisecontrol.h"
#include "cruise/followrule.h"
#include "cruise/roadahead.h"
#include "packets/is_mci.h"
#include "packets/packettype.h"
#include "roadlayout.h"
#include "settableclock.h"
#include "traffic.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
constexpr int tickMs = 50; // positions as often as the cruise panel asks for them
constexpr double tick = tickMs / 1000.0;
constexpr double kmh = 1.0 / 3.6;
constexpr float held = 80.0f / 3.6f;
// The driver's car, as the companion drives it: up to the target with the
// throttle, down by coasting only; the driver brakes this hard.
constexpr double throttleUp = 2.5; // m/s²
constexpr double coasting = 1.75;
constexpr double driverBraking = 8.0;

const RoadLayout straightRoad(RoadLayout::Pose{ 1000.0, -500.0, 0.4 }, {});
} // namespace

// Following a slower car, against the cruise core alone, on simulated time:
// the target lowered, settled, raised again and handed back, as rows, on
// straight roads and through bends, behind cars that brake, stand or come
// the other way. The driver's car is a simple car whose companion holds the
// published target without ever braking.
class tst_Following : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void tooClose_data();
    void tooClose();
    void followingRule_data();
    void followingRule();
    void closeRange_data();
    void closeRange();
    void hardBrakeAhead_data();
    void hardBrakeAhead();
    void ordinarySlowingIsFollowed_data();
    void ordinarySlowingIsFollowed();
    void inTheLane_data();
    void inTheLane();
    void throughBends_data();
    void throughBends();
    void appearsOnABend_data();
    void appearsOnABend();
    void targetNeverJumpsUp_data();
    void targetNeverJumpsUp();
    void climbsBackWhenTheRoadClears_data();
    void climbsBackWhenTheRoadClears();
    void positionsGoStale();
    void programStoodStill();
    void mangledPositions_data();
    void mangledPositions();
    void followingOffChangesNothing();
    void clearRoadTakesAChangeAtOnce();
    void followingOffBehindACar();
    void neverBelowTheCoastFloor();
    void commandsKeepTheHeldSpeed();

private:
    // One step of the world; false once cruise was handed back.
    bool step();
    // Runs the world for this long; false once cruise was handed back.
    bool run(int ms);
    void engage(double gapSeconds, float speed = held);
    // Both cars at these speeds, the other this far ahead between bumpers,
    // and the world run until the rule has settled on it.
    void settleBehind(double aheadKmh, double gapSeconds, float heldSpeed, double startingAt = 1.0);
    double bumperGap() const { return other.along - own.along - testCarLength; }
    // After a hand-back: the driver coasts for a second, then brakes to a
    // stop; the least gap between bumpers meanwhile.
    double driverStops();

    BlockView view;
    std::unique_ptr<CruiseControl> cruise;
    RoadLayout road;
    Mover own;
    Mover other;
    SettableClock clock; // the core's: a tick passes in one step
    bool skipPositions = false;
    QList<Mover> othersOnce; // listed in the next positions in the other car's place
    CruiseControl::HandBack handBack = CruiseControl::HandBack::None;
    float steepestFall = 0.0f; // m/s per tick
    float steepestClimb = 0.0f;
};

void tst_Following::init()
{
    view.attach();
    clock.set(100000);
    cruise = std::make_unique<CruiseControl>(view.data(), clock);
    road = straightRoad;
    own = Mover();
    own.plid = 1;
    other = Mover();
    other.plid = 2;
    skipPositions = false;
    othersOnce.clear();
    handBack = CruiseControl::HandBack::None;
    steepestFall = steepestClimb = 0.0f;
}

void tst_Following::cleanup()
{
    cruise.reset();
}

void tst_Following::engage(double gapSeconds, float speed)
{
    cruise->playerJoined(1, 0);
    cruise->playerJoined(2, LFSPackets::PTYPE_REMOTE);
    CruiseControl::Session session;
    session.inGame = session.allowsCruise = true;
    cruise->report(session);
    own.speed = speed;
    cruise->telemetry(1, speed, 0.0f, 0.0f);
    QVERIFY(cruise->coast(CruiseControl::smallStep).carriedOut());
    QVERIFY(cruise->engaged());
    QVERIFY(cruise->setFollowGap(gapSeconds).carriedOut());
}

bool tst_Following::step()
{
    const bool engaged = cruise->engaged();
    const double target = engaged ? cruise->publishedTarget() : 0.0;
    const double change
        = engaged ? std::clamp(target - own.speed, -coasting * tick, throttleUp * tick) : -coasting * tick;
    own.speed = std::max(0.0, own.speed + change);
    own.move(tick);
    other.move(tick);
    clock.advance(tickMs);
    if (skipPositions)
        return true;
    const float before = cruise->publishedTarget();
    QList<const Mover *> listed{ &own };
    for (const Mover &instead : std::as_const(othersOnce))
        listed << &instead;
    if (othersOnce.isEmpty())
        listed << &other;
    handBack = cruise->carPositions(LFSPackets::IS_MCI(positionsPacket(road, listed)));
    othersOnce.clear();
    if (handBack == CruiseControl::HandBack::None)
        handBack = cruise->watchPositions();
    if (handBack != CruiseControl::HandBack::None)
        return false;
    const float after = cruise->publishedTarget();
    steepestFall = std::max(steepestFall, before - after);
    steepestClimb = std::max(steepestClimb, after - before);
    return true;
}

bool tst_Following::run(int ms)
{
    for (int t = 0; t < ms; t += tickMs) {
        if (!step())
            return false;
    }
    return true;
}

void tst_Following::settleBehind(double aheadKmh, double gapSeconds, float heldSpeed, double startingAt)
{
    engage(gapSeconds, float(aheadKmh * kmh));
    other.speed = aheadKmh * kmh;
    other.along = own.along + testCarLength + startingAt * gapSeconds * other.speed;
    QVERIFY2(run(1000), "handed back while settling");
    QVERIFY(cruise->hold(heldSpeed).carriedOut());
    QVERIFY2(run(14000), "handed back while settling");
    QVERIFY2(
        std::fabs(bumperGap() / own.speed - gapSeconds) < 0.1, qPrintable(QString::number(bumperGap() / own.speed)));
    QVERIFY(std::fabs(own.speed - other.speed) < 0.2);
}

double tst_Following::driverStops()
{
    double least = bumperGap();
    for (double t = 0.0; own.speed > 0.0 || other.speed > 0.0; t += tick) {
        own.speed = std::max(0.0, own.speed - (t < 1.0 ? coasting : driverBraking) * tick);
        own.move(tick);
        other.move(tick);
        least = std::min(least, bumperGap());
    }
    return least;
}

// clang-format off
void tst_Following::tooClose_data()
{
    QTest::addColumn<double>("distance"); // m between bumpers
    QTest::addColumn<double>("speed"); // of the car on the path, along it
    QTest::addColumn<double>("acceleration");
    QTest::addColumn<double>("ownSpeed");
    QTest::addColumn<double>("ownAcceleration");
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("tooClose");

    QTest::newRow("settled at 2 s, the car ahead braking at 8.5") << 40.0 << 20.0 << -8.5 << 20.0 << 0.0 << 2.0 << true;
    QTest::newRow("settled at 2 s, the car ahead slowing at 4") << 40.0 << 20.0 << -4.0 << 20.0 << 0.0 << 2.0 << false;
    QTest::newRow("settled at 2 s, the car ahead speeding up") << 40.0 << 20.0 << 3.0 << 20.0 << 0.0 << 2.0 << false;
    QTest::newRow("settled at 3 s, braking at 8.5: seen by the longer look") << 60.0 << 20.0 << -8.5 << 20.0 << 0.0 << 3.0 << true;
    QTest::newRow("150 m behind a car braking at 8.5") << 150.0 << 20.0 << -8.5 << 20.0 << 0.0 << 2.0 << false;
    QTest::newRow("standing, 70 m away at 72 km/h") << 70.0 << 0.0 << 0.0 << 20.0 << 0.0 << 2.0 << true;
    QTest::newRow("standing, 85 m away at 72 km/h") << 85.0 << 0.0 << 0.0 << 20.0 << 0.0 << 2.0 << false;
    QTest::newRow("standing, 50 m away, the driver's car coasting") << 50.0 << 0.0 << 0.0 << 10.0 << -1.5 << 2.0 << false;
    QTest::newRow("coming on at 15 m/s, 120 m away") << 120.0 << -15.0 << 0.0 << 20.0 << 0.0 << 2.0 << false;
    QTest::newRow("coming on at 15 m/s, 110 m away") << 110.0 << -15.0 << 0.0 << 20.0 << 0.0 << 2.0 << true;
    QTest::newRow("1.9 s away at the speeds as they are, though coasting hard") << 15.5 << 12.0 << 0.0 << 20.0 << -5.0 << 0.8 << true;
    QTest::newRow("touching") << 0.0 << 20.0 << 0.0 << 20.0 << 0.0 << 0.8 << true;
    // Closing at 10 m/s from 40 m: too close at the speeds as they are; the
    // car ahead speeding up hard would save it, but is not relied on.
    QTest::newRow("closing on a car that speeds up: only its speed counts") << 40.0 << 20.0 << 5.0 << 30.0 << 0.0 << 2.0 << true;
}

void tst_Following::tooClose()
{
    QFETCH(double, distance);
    QFETCH(double, speed);
    QFETCH(double, acceleration);
    QFETCH(double, ownSpeed);
    QFETCH(double, ownAcceleration);
    QFETCH(double, gap);
    QFETCH(bool, tooClose);

    RoadAhead::Car car;
    car.distance = distance;
    car.speed = speed;
    car.acceleration = acceleration;
    QCOMPARE(FollowRule::tooClose({ ownSpeed, ownAcceleration }, car, gap), tooClose);
}

void tst_Following::followingRule_data()
{
    QTest::addColumn<double>("gap"); // chosen, s
    QTest::addColumn<double>("aheadKmh");
    QTest::addColumn<double>("along"); // m ahead at the start, centre to centre
    QTest::addColumn<double>("aside");
    QTest::addColumn<double>("headingDegrees");
    QTest::addColumn<int>("runMs");
    QTest::addColumn<QString>("expected"); // settles, held, lowered, too close

    QTest::newRow("a slower car ahead: settles at 2.0 s") << 2.0 << 60.0 << 100.0 << 0.0 << 0.0 << 25000 << "settles";
    QTest::newRow("a slower car ahead: settles at 4.0 s") << 4.0 << 60.0 << 140.0 << 0.0 << 0.0 << 30000 << "settles";
    QTest::newRow("a slower car ahead: settles at 0.8 s") << 0.8 << 50.0 << 60.0 << 0.0 << 0.0 << 25000 << "settles";
    QTest::newRow("a faster car ahead: the held speed") << 2.0 << 100.0 << 40.0 << 0.0 << 0.0 << 10000 << "held";
    QTest::newRow("a slower car beside: the held speed") << 2.0 << 60.0 << 5.0 << 3.5 << 0.0 << 3000 << "held";
    QTest::newRow("a slower car behind: the held speed") << 2.0 << 60.0 << -30.0 << 0.0 << 0.0 << 5000 << "held";
    QTest::newRow("an oncoming car in the next line: the held speed") << 2.0 << 60.0 << 149.0 << 3.5 << 180.0 << 5000 << "held";
    QTest::newRow("a car standing in the way: handed back") << 2.0 << 0.0 << 40.0 << 0.0 << 0.0 << 1000 << "too close";
    QTest::newRow("closing, 8 s from it: lowered") << 2.0 << 60.0 << 50.0 << 0.0 << 0.0 << 100 << "lowered";
    QTest::newRow("closing, 3 s from it: handed back") << 2.0 << 30.0 << 47.0 << 0.0 << 0.0 << 100 << "too close";
    QTest::newRow("as fast, 12 m behind it: handed back by the gap") << 2.0 << 80.0 << 12.0 << 0.0 << 0.0 << 100 << "too close";
    QTest::newRow("as fast, centres together in the lane: handed back") << 2.0 << 80.0 << 0.0 << 0.0 << 0.0 << 100 << "too close";
    QTest::newRow("as fast, a hair behind the driver's centre: handed back") << 2.0 << 80.0 << -0.01 << 0.0 << 0.0 << 100 << "too close";
    QTest::newRow("as fast, its nose 1 m into the driver's tail: handed back") << 2.0 << 80.0 << -4.0 << 1.0 << 0.0 << 100 << "too close";
    QTest::newRow("as fast, 1 m behind the driver's tail: the held speed") << 2.0 << 80.0 << -6.0 << 0.0 << 0.0 << 1000 << "held";
    QTest::newRow("as fast, alongside in the next lane: the held speed") << 2.0 << 80.0 << 0.0 << 3.5 << 0.0 << 1000 << "held";
    QTest::newRow("as fast, 23 m behind it at 0.8 s: the held speed") << 0.8 << 80.0 << 23.0 << 0.0 << 0.0 << 1000 << "held";
    QTest::newRow("as fast, 20 m behind it at 0.8 s: lowered, as the bumpers are 15 m apart") << 0.8 << 80.0 << 20.0 << 0.0 << 0.0 << 500 << "lowered";
}
// clang-format on

void tst_Following::followingRule()
{
    QFETCH(double, gap);
    QFETCH(double, aheadKmh);
    QFETCH(double, along);
    QFETCH(double, aside);
    QFETCH(double, headingDegrees);
    QFETCH(int, runMs);
    QFETCH(QString, expected);

    engage(gap);
    other.speed = aheadKmh * kmh;
    other.along = along;
    other.aside = aside;
    other.headingDegrees = headingDegrees;
    const bool ranThrough = run(runMs);

    if (expected == "too close") {
        QVERIFY(!ranThrough);
        QCOMPARE(handBack, CruiseControl::HandBack::TooClose);
        QVERIFY(!cruise->engaged());
        QCOMPARE(view.reading().engaged, 0);
        QCOMPARE(cruise->heldSpeed(), held); // as a pedal: Resume restores it
        return;
    }
    QVERIFY2(ranThrough, "handed back");
    QVERIFY(cruise->engaged());
    QCOMPARE(cruise->heldSpeed(), held);
    QCOMPARE(view.reading().targetSpeed, cruise->publishedTarget());
    if (expected == "held") {
        QCOMPARE(cruise->publishedTarget(), held);
    } else if (expected == "lowered") {
        QVERIFY(cruise->publishedTarget() < held);
    } else {
        const double reached = bumperGap() / own.speed;
        QVERIFY2(std::fabs(reached - gap) < 0.15, qPrintable(QString::number(reached)));
        QVERIFY2(std::fabs(cruise->publishedTarget() - other.speed) < 0.5,
            qPrintable(QString::number(cruise->publishedTarget())));
    }
    // Smoothly: never faster than 4 m/s per second down, 2 up.
    QVERIFY(steepestFall <= FollowRule::fallRate * float(tick) + 1e-4f);
    QVERIFY(steepestClimb <= FollowRule::climbRate * float(tick) + 1e-4f);
    // Never below the coast floor, never above the held speed.
    QVERIFY(cruise->publishedTarget() >= CruiseControl::coastFloor);
    QVERIFY(cruise->publishedTarget() <= held);
}

void tst_Following::closeRange_data()
{
    QTest::addColumn<double>("aheadKmh");
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("startingAt"); // times the gap

    QTest::newRow("30 km/h at 2.0 s, from 3 s") << 30.0 << 2.0 << 1.5;
    QTest::newRow("30 km/h at 0.8 s, from 1.6 s") << 30.0 << 0.8 << 2.0;
    QTest::newRow("20 km/h at 1.0 s, from 0.7 s") << 20.0 << 1.0 << 0.7;
    QTest::newRow("15 km/h at 4.0 s, from 2 s") << 15.0 << 4.0 << 0.5;
}

// At low speed the five metres of a car are much of the gap: the gap that
// settles is between bumpers.
void tst_Following::closeRange()
{
    QFETCH(double, aheadKmh);
    QFETCH(double, gap);
    QFETCH(double, startingAt);
    settleBehind(aheadKmh, gap, held, startingAt);
}

void tst_Following::hardBrakeAhead_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("driverStopsShort"); // braking a second after the hand-back

    QTest::newRow("1 s behind") << 1.0 << false;
    QTest::newRow("2 s behind") << 2.0 << true;
    QTest::newRow("3 s behind") << 3.0 << true;
}

// At a settled gap behind a car at 72 km/h that brakes at 8.5 m/s² to a
// stop: handed back within half a second of its brake lights, and at 2 s or
// more, early enough for a driver who brakes a second later to stop short.
void tst_Following::hardBrakeAhead()
{
    QFETCH(double, gap);
    QFETCH(bool, driverStopsShort);

    settleBehind(72.0, gap, float(90.0 * kmh));
    other.braking = 8.5;
    double seconds = 0.0;
    while (step() && seconds < 5.0)
        seconds += tick;
    QCOMPARE(handBack, CruiseControl::HandBack::TooClose);
    const double least = driverStops();
    qInfo("%.1f s behind: handed back %.2f s after the brake lights; the driver stops %.1f m short", gap,
        seconds + tick, least);
    QVERIFY2(seconds + tick <= 0.5 + 1e-9, qPrintable(QString::number(seconds + tick)));
    if (driverStopsShort)
        QVERIFY2(least > 0.0, qPrintable(QString::number(least)));
}

void tst_Following::ordinarySlowingIsFollowed_data()
{
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("braking"); // m/s²
    QTest::addColumn<double>("toKmh");

    for (const double gap : { 2.0, 3.0 }) {
        for (const double braking : { 2.0, 3.0, 4.0 }) {
            QTest::addRow("%.0f s behind, %.0f m/s² from 72 to 54 km/h", gap, braking) << gap << braking << 54.0;
        }
    }
    QTest::newRow("2 s behind, 2 m/s² from 72 to 36 km/h") << 2.0 << 2.0 << 36.0;
    QTest::newRow("2 s behind, 3 m/s² from 72 to 36 km/h") << 2.0 << 3.0 << 36.0;
    QTest::newRow("3 s behind, 3 m/s² from 72 to 36 km/h") << 3.0 << 3.0 << 36.0;
}

// A car ahead that slows as traffic does is followed down, not handed back.
void tst_Following::ordinarySlowingIsFollowed()
{
    QFETCH(double, gap);
    QFETCH(double, braking);
    QFETCH(double, toKmh);

    settleBehind(72.0, gap, float(90.0 * kmh));
    for (int t = 0; t < 20000; t += tickMs) {
        other.speed = std::max(toKmh * kmh, other.speed - braking * tick);
        QVERIFY2(step(), qPrintable(QStringLiteral("handed back after %1 s").arg(t / 1000.0)));
    }
    QVERIFY2(std::fabs(bumperGap() / own.speed - gap) < 0.2, qPrintable(QString::number(bumperGap() / own.speed)));
    QVERIFY(std::fabs(cruise->publishedTarget() - other.speed) < 0.3);
}

// clang-format off
void tst_Following::inTheLane_data()
{
    QTest::addColumn<double>("along"); // m, centre to centre, where it comes to be
    QTest::addColumn<double>("aside");
    QTest::addColumn<double>("speed");
    QTest::addColumn<double>("headingDegrees");
    QTest::addColumn<double>("sideways");
    QTest::addColumn<double>("movesFor");
    QTest::addColumn<bool>("driverStopsShort");

    QTest::newRow("never seen moving") << 200.0 << 0.0 << 0.0 << 0.0 << 0.0 << -1.0 << true;
    QTest::newRow("rolled back 1.5 m and stopped") << 200.0 << 0.0 << -1.5 << 0.0 << 0.0 << 1.0 << true;
    QTest::newRow("slid sideways into the lane and stopped") << 200.0 << 4.5 << 0.0 << 0.0 << -3.0 << 1.5 << true;
    QTest::newRow("slid in across the lane and stopped") << 200.0 << -5.0 << 5.0 << 90.0 << 0.0 << 1.0 << true;
    QTest::newRow("reversing towards the driver at 3 m/s") << 200.0 << 0.0 << -3.0 << 0.0 << 0.0 << -1.0 << true;
    QTest::newRow("the wrong way in the lane at 50 km/h") << 300.0 << 0.0 << 50.0 / 3.6 << 180.0 << 0.0 << -1.0 << false;
}
// clang-format on

// Whatever is in the driver's lane and closing hands back, however it last
// moved: in time for a driver who brakes a second later to stop short of
// anything that is not itself coming on.
void tst_Following::inTheLane()
{
    QFETCH(double, along);
    QFETCH(double, aside);
    QFETCH(double, speed);
    QFETCH(double, headingDegrees);
    QFETCH(double, sideways);
    QFETCH(double, movesFor);
    QFETCH(bool, driverStopsShort);

    engage(2.0);
    other.along = along;
    other.aside = aside;
    other.speed = speed;
    other.headingDegrees = headingDegrees;
    other.sideways = sideways;
    other.movesFor = movesFor;
    QVERIFY(!run(20000));
    QCOMPARE(handBack, CruiseControl::HandBack::TooClose);
    const double closing = own.speed + std::fabs(other.speed);
    qInfo("handed back %.1f m from it, %.1f s to reach it", bumperGap(), bumperGap() / closing);
    QVERIFY(bumperGap() / closing >= FollowRule::closingLimit);
    if (driverStopsShort) {
        const double least = driverStops();
        QVERIFY2(least > 0.0, qPrintable(QString::number(least)));
    }
}

// clang-format off
void tst_Following::throughBends_data()
{
    QTest::addColumn<QList<double>>("bends"); // radius and degrees, in turn; negative degrees to the right
    QTest::addColumn<double>("aheadKmh");

    for (const double radius : { 60.0, 150.0, 200.0 }) {
        QTest::addRow("%.0f m to the left", radius) << QList<double>{ radius, 90.0 } << 60.0;
        QTest::addRow("%.0f m to the right", radius) << QList<double>{ radius, -90.0 } << 60.0;
    }
    QTest::newRow("a hairpin of 60 m to the left") << QList<double>{ 60.0, 180.0 } << 50.0;
    QTest::newRow("an S: 200 m to the right into 100 m to the left") << QList<double>{ 200.0, -30.0, 100.0, 30.0 } << 70.0;
}
// clang-format on

// Behind a car through a bend, at 2 s: the car is never lost on the way into
// the bend nor out of it, so the target never climbs while it is ahead, and
// the gap comes out as it went in.
void tst_Following::throughBends()
{
    QFETCH(QList<double>, bends);
    QFETCH(double, aheadKmh);

    QList<RoadLayout::Piece> pieces{ RoadLayout::straight(400.0) };
    for (int i = 0; i + 1 < bends.size(); i += 2)
        pieces << RoadLayout::bend(bends.at(i), bends.at(i + 1));
    road = RoadLayout({ -200.0, 300.0, 1.0 }, pieces);
    settleBehind(aheadKmh, 2.0, held);
    double highest = 0.0;
    double lowest = 10.0;
    const double end = 400.0 + road.length() + 100.0;
    while (own.along < end) {
        QVERIFY2(step(), qPrintable(QStringLiteral("handed back %1 m along").arg(own.along)));
        highest = std::max(highest, double(cruise->publishedTarget()) - other.speed);
        lowest = std::min(lowest, bumperGap() / own.speed);
    }
    QVERIFY2(highest < 0.3, qPrintable(QStringLiteral("the target climbed %1 m/s above the car ahead").arg(highest)));
    QVERIFY2(lowest > 1.7, qPrintable(QString::number(lowest)));
    QVERIFY2(std::fabs(bumperGap() / own.speed - 2.0) < 0.2, qPrintable(QString::number(bumperGap() / own.speed)));
}

void tst_Following::appearsOnABend_data()
{
    QTest::addColumn<double>("radius"); // m
    QTest::addColumn<double>("sense"); // 1 to the left, -1 to the right
    QTest::addColumn<double>("along"); // m ahead along the arc, centre to centre
    QTest::addColumn<bool>("followed");

    for (const double along : { 40.0, 50.0, 25.0 }) {
        for (int radius = 60; radius <= 200; radius += 10) {
            for (const double sense : { 1.0, -1.0 }) {
                QTest::addRow("%.0f m ahead, %d m to the %s", along, radius, sense > 0.0 ? "left" : "right")
                    << double(radius) << sense << along << (along >= 40.0);
            }
        }
    }
}

// Well into a long bend at 80 km/h, a car 20 km/h slower comes into sight on
// the driver's line: at 40 m or more it is followed whatever the bend's
// radius, as it is on a straight; at 25 m it is handed back at once.
void tst_Following::appearsOnABend()
{
    QFETCH(double, radius);
    QFETCH(double, sense);
    QFETCH(double, along);
    QFETCH(bool, followed);

    road = RoadLayout({ -200.0, 300.0, 1.0 }, { RoadLayout::straight(400.0), RoadLayout::bend(radius, sense * 330.0) });
    own.along = 450.0;
    other.reported = false;
    engage(2.0);
    QVERIFY(run(1000));
    other.reported = true;
    other.along = own.along + along;
    other.speed = 60.0 * kmh;
    const bool ranThrough = run(6000);
    if (!followed) {
        QVERIFY(!ranThrough);
        QCOMPARE(handBack, CruiseControl::HandBack::TooClose);
        return;
    }
    QVERIFY2(ranThrough, qPrintable(QStringLiteral("handed back %1 m behind it").arg(bumperGap())));
    QVERIFY(cruise->publishedTarget() < held - 2.0f);
}

void tst_Following::targetNeverJumpsUp_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("another gap") << "gap 3";
    QTest::newRow("the same gap again") << "gap 2";
    QTest::newRow("Accel by 10 km/h") << "accel";
    QTest::newRow("cc 36, then cc 90") << "36 then 90";
    QTest::newRow("a pause of 0.7 s in positions, the road clear") << "pause";
}

// Behind a slower car, whatever the driver changes, the lowered target goes
// on from where it is, no faster than the rule's climb; and a pause in the
// positions is not caught up at once.
void tst_Following::targetNeverJumpsUp()
{
    QFETCH(QString, change);
    settleBehind(60.0, 2.0, held);
    const float before = cruise->publishedTarget();
    QVERIFY(before < held - 4.0f);
    if (change.startsWith("gap ")) {
        QVERIFY(cruise->setFollowGap(change.mid(4).toDouble()).carriedOut());
    } else if (change == "accel") {
        QVERIFY(cruise->accel(CruiseControl::largeStep).carriedOut());
    } else if (change == "36 then 90") {
        QVERIFY(cruise->hold(float(36.0 * kmh)).carriedOut());
        QCOMPARE(cruise->publishedTarget(), float(36.0 * kmh));
        QVERIFY(run(500));
        QVERIFY(cruise->hold(float(90.0 * kmh)).carriedOut());
    } else {
        skipPositions = true;
        QVERIFY(run(700));
        skipPositions = false;
        other.aside = 5.0; // gone from the lane meanwhile
    }
    QVERIFY2(cruise->publishedTarget() <= std::max(before, float(36.0 * kmh)) + 1e-4f,
        qPrintable(QString::number(cruise->publishedTarget() - before)));
    steepestClimb = 0.0f;
    QVERIFY(run(3000));
    QVERIFY2(steepestClimb <= FollowRule::climbRate * float(tick) + 1e-4f, qPrintable(QString::number(steepestClimb)));
}

void tst_Following::climbsBackWhenTheRoadClears_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the car ahead moves aside") << "aside";
    QTest::newRow("the car ahead leaves the race") << "leaves";
    QTest::newRow("the car ahead speeds away") << "faster";
}

// Back to the held speed at 2 m/s per second, and no faster.
void tst_Following::climbsBackWhenTheRoadClears()
{
    QFETCH(QString, how);
    engage(2.0);
    other.speed = 60.0 * kmh;
    other.along = 80.0;
    QVERIFY(run(20000));
    const float settled = cruise->publishedTarget();
    QVERIFY(settled < held - 4.0f);
    if (how == "aside") {
        other.aside = 4.0;
    } else if (how == "leaves") {
        cruise->playerLeft(2);
        other.reported = false;
    } else {
        other.speed = 120.0 * kmh;
    }
    steepestClimb = 0.0f;
    QVERIFY(run(1000));
    const float afterOneSecond = cruise->publishedTarget();
    QVERIFY2(afterOneSecond > settled + 1.0f, qPrintable(QString::number(afterOneSecond - settled)));
    QVERIFY(afterOneSecond <= settled + 2.0f + 1e-3f);
    QVERIFY(run(8000));
    QCOMPARE(cruise->publishedTarget(), held);
    QVERIFY(steepestClimb <= FollowRule::climbRate * float(tick) + 1e-4f);
}

// A car whose position no longer comes is not used after half a second; with
// no position of the driver's car for a second, cruise is handed back.
void tst_Following::positionsGoStale()
{
    engage(2.0);
    other.speed = 60.0 * kmh;
    other.along = 75.0;
    QVERIFY(run(8000));
    QVERIFY(cruise->publishedTarget() < held - 2.0f);
    other.reported = false;
    const float lowered = cruise->publishedTarget();
    QVERIFY(run(400)); // still used: the target goes on settling, it does not climb
    const float stillLowered = cruise->publishedTarget();
    QVERIFY(stillLowered <= lowered + 0.01f);
    QVERIFY(run(1000)); // gone stale: the road counts as clear
    QVERIFY2(cruise->publishedTarget() > stillLowered + 0.5f,
        qPrintable(QString::number(cruise->publishedTarget() - stillLowered)));

    // Nothing at all comes any more.
    for (qint64 waited = tickMs; waited <= Following::positionsTimeoutMs; waited += tickMs) {
        clock.advance(tickMs);
        QCOMPARE(cruise->watchPositions(), CruiseControl::HandBack::None);
    }
    clock.advance(tickMs);
    QCOMPARE(cruise->watchPositions(), CruiseControl::HandBack::NoPositions);
    QVERIFY(!cruise->engaged());
    QCOMPARE(view.reading().engaged, 0);
    QCOMPARE(cruise->heldSpeed(), held);
}

// The program itself stands still for a second and a half (stopped, or
// starved of the processor): nobody asked for positions meanwhile, so none
// missing is the simulator's doing. Once it watches again, their time counts
// afresh, and a real lapse still hands back.
void tst_Following::programStoodStill()
{
    other.reported = false;
    engage(2.0);
    QVERIFY(run(2000));
    clock.advance(1500);
    QCOMPARE(cruise->watchPositions(), CruiseControl::HandBack::None);
    QVERIFY(run(1000));
    QVERIFY(cruise->engaged());

    clock.advance(1500);
    for (qint64 waited = 0; waited < Following::positionsTimeoutMs; waited += tickMs) {
        QCOMPARE(cruise->watchPositions(), CruiseControl::HandBack::None);
        clock.advance(tickMs);
    }
    clock.advance(tickMs);
    QCOMPARE(cruise->watchPositions(), CruiseControl::HandBack::NoPositions);
    QVERIFY(!cruise->engaged());
}

void tst_Following::mangledPositions_data()
{
    QTest::addColumn<bool>("twice"); // listed as it is, then as mangled; or as mangled only
    QTest::addColumn<double>("further"); // m along from where it is
    QTest::addColumn<double>("aside");
    QTest::addColumn<double>("speedKmh");

    QTest::newRow("listed again 100 m further on") << true << 100.0 << 0.0 << 60.0;
    QTest::newRow("listed again 100 m back") << true << -100.0 << 0.0 << 60.0;
    QTest::newRow("listed again 30 m aside") << true << 0.0 << 30.0 << 60.0;
    QTest::newRow("listed again at 400 km/h") << true << 0.0 << 0.0 << 400.0;
    QTest::newRow("listed again standing") << true << 0.0 << 0.0 << 0.0;
    QTest::newRow("listed once at 500 km/h") << false << 0.0 << 0.0 << 500.0;
    QTest::newRow("listed once 100 m further on") << false << 100.0 << 0.0 << 60.0;
    QTest::newRow("listed once 100 m back") << false << -100.0 << 0.0 << 60.0;
}

// Settled behind a steady car, one positions packet lists it twice, the
// second time elsewhere or at another speed, or once where no car could have
// got to, or at a speed no car has: the simulator never does this. Nothing
// changes, then or later.
void tst_Following::mangledPositions()
{
    QFETCH(bool, twice);
    QFETCH(double, further);
    QFETCH(double, aside);
    QFETCH(double, speedKmh);

    settleBehind(60.0, 2.0, held);
    const float settled = cruise->publishedTarget();
    Mover mangled = other;
    mangled.along += further;
    mangled.aside += aside;
    mangled.speed = speedKmh * kmh;
    othersOnce = twice ? QList<Mover>{ other, mangled } : QList<Mover>{ mangled };
    for (int t = 0; t < 10000; t += tickMs)
        QVERIFY2(step(), qPrintable(QStringLiteral("handed back %1 s later").arg(t / 1000.0)));
    QVERIFY2(std::fabs(cruise->publishedTarget() - settled) < 0.3,
        qPrintable(QString::number(cruise->publishedTarget() - settled)));
}

// `cc follow off` behind a slower car: the held speed again at once, as the
// driver asked, and the car ahead no longer lowers it.
void tst_Following::followingOffBehindACar()
{
    settleBehind(60.0, 2.0, held);
    QVERIFY(cruise->publishedTarget() < held - 4.0f);
    QVERIFY(cruise->setFollowGap(0.0).carriedOut());
    QCOMPARE(cruise->publishedTarget(), held);
    QCOMPARE(view.reading().targetSpeed, held);
    QVERIFY(run(500));
    QCOMPARE(cruise->publishedTarget(), held);
}

// Creeping up on a car at 2 m/s, some 6.5 m between bumpers once the
// driver's car has moved far enough to have a way: the rule would have less
// than 3 m/s, but a target of 3.0 or less may not be held: the coast floor.
void tst_Following::neverBelowTheCoastFloor()
{
    engage(2.0, 3.2f);
    other.speed = 2.0;
    other.along = own.along + testCarLength + 7.0;
    float lowest = cruise->publishedTarget();
    for (int t = 0; t < 1000 && step(); t += tickMs)
        lowest = std::min(lowest, cruise->publishedTarget());
    QCOMPARE(lowest, CruiseControl::coastFloor);
}

// With following off, positions change nothing: not the block, not the target.
void tst_Following::followingOffChangesNothing()
{
    engage(0.0);
    other.along = 20.0;
    view.mark();
    for (int i = 0; i < 40; ++i) {
        clock.advance(tickMs);
        own.along += 1.0;
        QCOMPARE(cruise->carPositions(LFSPackets::IS_MCI(positionsPacket(road, { &own, &other }))),
            CruiseControl::HandBack::None);
        QCOMPARE(cruise->watchPositions(), CruiseControl::HandBack::None);
    }
    QVERIFY(view.untouched());
    QVERIFY(cruise->engaged());
    QCOMPARE(cruise->publishedTarget(), held);
}

// Following with the road clear from the start: the rule holds the held
// speed itself, nothing lowered, and Accel's new speed is published at once
// (no climb: nothing was ever followed).
void tst_Following::clearRoadTakesAChangeAtOnce()
{
    other.along = 60.0;
    other.aside = 10.0; // another road's
    engage(2.0);
    QVERIFY(run(1000));
    QCOMPARE(cruise->publishedTarget(), held);
    QVERIFY(cruise->accel(CruiseControl::largeStep).carriedOut());
    QCOMPARE(cruise->publishedTarget(), held + CruiseControl::largeStep);
    QCOMPARE(view.reading().targetSpeed, held + CruiseControl::largeStep);
}

// Set, Accel and cc change the held speed, which Resume restores; while
// following, the published target stays below it. Resume and following off
// start afresh, as the driver asked.
void tst_Following::commandsKeepTheHeldSpeed()
{
    engage(2.0);
    other.speed = 60.0 * kmh;
    other.along = 80.0;
    QVERIFY(run(15000));
    const float lowered = cruise->publishedTarget();
    QVERIFY(lowered < held - 3.0f);
    QVERIFY(cruise->accel(CruiseControl::largeStep).carriedOut());
    QCOMPARE(cruise->heldSpeed(), held + CruiseControl::largeStep);
    QCOMPARE(cruise->publishedTarget(), lowered);
    QVERIFY(cruise->drop().toOff);
    cruise->telemetry(1, float(own.speed), 0.0f, 0.0f); // the pedals seen lately, as Resume needs
    QVERIFY(cruise->resume().carriedOut());
    QVERIFY(cruise->engaged());
    QCOMPARE(cruise->publishedTarget(), held + CruiseControl::largeStep);
    QVERIFY(run(3000));
    QVERIFY(cruise->publishedTarget() < held);
    QVERIFY(cruise->setFollowGap(0.0).carriedOut());
    QCOMPARE(cruise->publishedTarget(), held + CruiseControl::largeStep);
}

QTEST_APPLESS_MAIN(tst_Following)
#include "tst_following.moc"
