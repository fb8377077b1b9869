// SPDX-License-Identifier: GPL-3.0-or-later
#include "cruise/carpositions.h"
#include "cruise/roadahead.h"
#include "packets/is_mci.h"
#include "roadlayout.h"
#include "traffic.h"

#include <QTest>

#include <cmath>
#include <utility>

namespace {
constexpr int tickMs = 50;
constexpr double driveSeconds = 3.0; // both cars move this long before the driver looks
constexpr double ownSpeed = 20.0;
constexpr double bendStart = 100.0;

// A road at an angle through the world: straight, or straight into a long
// bend of this radius (positive to the left, negative to the right).
RoadLayout roadFor(double degrees, double radius)
{
    const RoadLayout::Pose start{ 1000.0, -500.0, degrees * 3.14159265358979323846 / 180.0 };
    if (radius == 0.0)
        return RoadLayout(start, {});
    return RoadLayout(start, { RoadLayout::straight(bendStart), { 400.0, 1.0 / radius } });
}
} // namespace

// What lies on the driver's path, from positions alone: which car is the one
// to follow and which comes the other way, on straight roads at any angle
// and on bends either way, with distances between bumpers along the path.
// The only sense of rotation taken is the simulator's own for its directions,
// anticlockwise from above as the plane's cross products count, and only for
// a car not yet seen moving.
class tst_RoadAhead : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void sight_data();
    void sight();
    void keptWhileNearThePath();
    void nearestOfEach();
    void firstSightAcrossTheWrap_data();
    void firstSightAcrossTheWrap();

private:
    // Every car moves for this long, placed every 50 ms; what the driver sees then.
    RoadAhead::Sight drive(double seconds);

    RoadLayout road;
    CarPositions positions;
    RoadAhead lookout;
    qint64 nowMs = 100000;
    QList<Mover *> cars;
};

void tst_RoadAhead::init()
{
    positions.clear();
    lookout.restart();
    cars.clear();
}

// clang-format off
void tst_RoadAhead::sight_data()
{
    QTest::addColumn<double>("roadDegrees");
    QTest::addColumn<double>("radius"); // 0: straight; negative: a bend to the right
    QTest::addColumn<double>("along"); // the other car, from the driver's, along the road at the end
    QTest::addColumn<double>("aside");
    QTest::addColumn<double>("speed"); // along its heading; negative: backwards
    QTest::addColumn<double>("headingDegrees"); // from the road's way
    QTest::addColumn<double>("sideways"); // m/s across the road
    QTest::addColumn<double>("movesFor"); // s, then it stands; below 0: all the while
    QTest::addColumn<QString>("expected"); // ahead, oncoming, nothing

    for (const double degrees : { 0.0, 30.0, 45.0, 90.0, 135.0, 200.0, 270.0, 315.0 }) {
        const QByteArray road = QByteArray::number(degrees);
        QTest::addRow("road at %s: 50 m ahead", road.constData()) << degrees << 0.0 << 50.0 << 0.0 << 15.0 << 0.0 << 0.0 << -1.0 << "ahead";
        QTest::addRow("road at %s: 50 m behind", road.constData()) << degrees << 0.0 << -50.0 << 0.0 << 15.0 << 0.0 << 0.0 << -1.0 << "nothing";
        QTest::addRow("road at %s: beside, 3 m over", road.constData()) << degrees << 0.0 << 20.0 << 3.0 << 15.0 << 0.0 << 0.0 << -1.0 << "nothing";
        QTest::addRow("road at %s: the wrong way in the lane", road.constData()) << degrees << 0.0 << 80.0 << 0.0 << 15.0 << 180.0 << 0.0 << -1.0 << "oncoming";
        QTest::addRow("road at %s: oncoming in the next line", road.constData()) << degrees << 0.0 << 80.0 << 3.5 << 15.0 << 180.0 << 0.0 << -1.0 << "nothing";
    }
    QTest::newRow("at the edge of the lane, 1.9 m over") << 0.0 << 0.0 << 30.0 << -1.9 << 15.0 << 0.0 << 0.0 << -1.0 << "ahead";
    QTest::newRow("on the edge of the lane, exactly 2.0 m over") << 0.0 << 0.0 << 30.0 << -2.0 << 15.0 << 0.0 << 0.0 << -1.0 << "ahead";
    QTest::newRow("just out of the lane, 2.1 m over") << 0.0 << 0.0 << 30.0 << -2.1 << 15.0 << 0.0 << 0.0 << -1.0 << "nothing";
    QTest::newRow("149 m ahead") << 60.0 << 0.0 << 149.0 << 0.0 << 15.0 << 0.0 << 0.0 << -1.0 << "ahead";
    QTest::newRow("151 m ahead: too far to matter") << 60.0 << 0.0 << 151.0 << 0.0 << 15.0 << 0.0 << 0.0 << -1.0 << "nothing";
    QTest::newRow("going the same way at 40 degrees") << 0.0 << 0.0 << 60.0 << 0.0 << 15.0 << 40.0 << 0.0 << -1.0 << "ahead";
    QTest::newRow("crossing at 60 degrees") << 0.0 << 0.0 << 60.0 << 0.0 << 15.0 << 60.0 << 0.0 << -1.0 << "nothing";
    QTest::newRow("crossing at -60 degrees") << 0.0 << 0.0 << 60.0 << 0.0 << 15.0 << -60.0 << 0.0 << -1.0 << "nothing";
    QTest::newRow("crossing towards the driver at 120 degrees") << 0.0 << 0.0 << 60.0 << 0.0 << 15.0 << 120.0 << 0.0 << -1.0 << "oncoming";
    // Bodies overlapping, whichever is ahead: a collision in progress, never a car behind.
    QTest::newRow("level with the driver's, 1 m over") << 20.0 << 0.0 << 0.0 << 1.0 << 20.0 << 0.0 << 0.0 << -1.0 << "ahead";
    QTest::newRow("half a car behind, 1 m over") << 20.0 << 0.0 << -2.0 << 1.0 << 20.0 << 0.0 << 0.0 << -1.0 << "ahead";
    QTest::newRow("bumper to bumper, 5.5 m between centres") << 20.0 << 0.0 << 5.5 << 0.0 << 20.0 << 0.0 << 0.0 << -1.0 << "ahead";
    // Standing in the lane, whichever way it last moved.
    QTest::newRow("never seen moving") << 225.0 << 0.0 << 40.0 << 0.5 << 0.0 << 0.0 << 0.0 << -1.0 << "ahead";
    QTest::newRow("rolled back 1.5 m and stopped") << 225.0 << 0.0 << 40.0 << 0.0 << -1.5 << 0.0 << 0.0 << 1.0 << "ahead";
    QTest::newRow("slid sideways into the lane and stopped") << 10.0 << 0.0 << 40.0 << 0.0 << 0.0 << 0.0 << -3.0 << 1.5 << "ahead";
    QTest::newRow("stopped across the lane") << 10.0 << 0.0 << 40.0 << 0.0 << 4.0 << 90.0 << 0.0 << 1.0 << "ahead";
    QTest::newRow("creeping at 0.8 m/s across the lane") << 10.0 << 0.0 << 40.0 << 0.0 << 0.8 << 90.0 << 0.0 << -1.0 << "ahead";
    QTest::newRow("reversing towards the driver in the lane") << 300.0 << 0.0 << 60.0 << 0.0 << -3.0 << 0.0 << 0.0 << -1.0 << "oncoming";
    // Bends: the driver has been on the bend for 60 m, the other car on the driver's line.
    for (const double radius : { 60.0, 150.0, 200.0, -60.0, -150.0, -200.0 }) {
        const QByteArray bend = QByteArray::number(std::fabs(radius)) + (radius > 0 ? " m to the left" : " m to the right");
        for (const double along : { 20.0, 40.0, 80.0 })
            QTest::addRow("bend of %s: %d m along", bend.constData(), int(along)) << 20.0 << radius << along << 0.0 << 15.0 << 0.0 << 0.0 << -1.0 << "ahead";
        QTest::addRow("bend of %s: the next line, inside", bend.constData()) << 20.0 << radius << 40.0 << (radius > 0 ? 3.5 : -3.5) << 15.0 << 0.0 << 0.0 << -1.0 << "nothing";
        QTest::addRow("bend of %s: the next line, outside", bend.constData()) << 20.0 << radius << 40.0 << (radius > 0 ? -3.5 : 3.5) << 15.0 << 0.0 << 0.0 << -1.0 << "nothing";
        QTest::addRow("bend of %s: oncoming in the next line", bend.constData()) << 20.0 << radius << 60.0 << 3.5 << 15.0 << 180.0 << 0.0 << -1.0 << "nothing";
        QTest::addRow("bend of %s: the wrong way on the driver's line", bend.constData()) << 20.0 << radius << 60.0 << 0.0 << 15.0 << 180.0 << 0.0 << -1.0 << "oncoming";
    }
}
// clang-format on

// The two cars drive for a few seconds to where the row puts them, placed
// every 50 ms as the panel asks; then the driver looks.
void tst_RoadAhead::sight()
{
    QFETCH(double, roadDegrees);
    QFETCH(double, radius);
    QFETCH(double, along);
    QFETCH(double, aside);
    QFETCH(double, speed);
    QFETCH(double, headingDegrees);
    QFETCH(double, sideways);
    QFETCH(double, movesFor);
    QFETCH(QString, expected);

    road = roadFor(roadDegrees, radius);
    Mover own;
    own.plid = 1;
    own.speed = ownSpeed;
    own.along = bendStart + 60.0 - ownSpeed * driveSeconds;
    Mover other;
    other.plid = 2;
    other.speed = speed;
    other.headingDegrees = headingDegrees;
    other.sideways = sideways;
    other.movesFor = movesFor;
    // Where it starts, so that it ends where the row says.
    const double moving = movesFor < 0.0 ? driveSeconds : movesFor;
    const double h = headingDegrees * 3.14159265358979323846 / 180.0;
    other.along = bendStart + 60.0 + along - speed * std::cos(h) * moving;
    other.aside = aside - (speed * std::sin(h) + sideways) * moving;

    RoadAhead::Sight sight;
    for (int t = 0; t < int(driveSeconds * 1000); t += tickMs) {
        own.move(tickMs / 1000.0);
        other.move(tickMs / 1000.0);
        nowMs += tickMs;
        const LFSPackets::IS_MCI packet(positionsPacket(road, { &own, &other }));
        positions.place(packet, nowMs, 1);
        sight = lookout.look(positions, 1, nowMs);
    }
    const double between = other.along - own.along - testCarLength;
    const double alongPath = other.movesFor == 0.0 ? 0.0 : other.speed * std::cos(h);
    QVERIFY2(std::fabs(other.along - (bendStart + 60.0 + along)) < 0.1, "the row's car is not where it says");

    QCOMPARE(sight.ahead.has_value(), expected == "ahead");
    QCOMPARE(sight.oncoming.has_value(), expected == "oncoming");
    const std::optional<RoadAhead::Car> &seen = expected == "ahead" ? sight.ahead : sight.oncoming;
    if (!seen)
        return;
    QCOMPARE(int(seen->plid), 2);
    // Between bumpers along the path (on a bend, along the arc), and its speed
    // along the path: none standing, negative coming towards the driver.
    QVERIFY2(std::fabs(seen->distance - between) < 0.3,
        qPrintable(QStringLiteral("%1 m between bumpers, %2 expected").arg(seen->distance).arg(between)));
    QVERIFY2(std::fabs(seen->speed - alongPath) < 0.15,
        qPrintable(QStringLiteral("%1 m/s along the path, %2 expected").arg(seen->speed).arg(alongPath)));
}

RoadAhead::Sight tst_RoadAhead::drive(double seconds)
{
    RoadAhead::Sight sight;
    for (int t = 0; t < int(std::lround(seconds * 1000.0)); t += tickMs) {
        QList<const Mover *> placed;
        for (Mover *car : cars) {
            car->move(tickMs / 1000.0);
            placed << car;
        }
        nowMs += tickMs;
        const LFSPackets::IS_MCI packet(positionsPacket(road, placed));
        positions.place(packet, nowMs, 1);
        sight = lookout.look(positions, 1, nowMs);
    }
    return sight;
}

// A followed car is kept while it stays within 3 m of the path, where a new
// one would need to be within 2 m; it is let go once it runs straight in the
// next line; a closer car on the path takes over at once.
void tst_RoadAhead::keptWhileNearThePath()
{
    road = roadFor(70.0, 0.0);
    Mover own{ 1, 0.0, 0.0, ownSpeed };
    Mover ahead{ 2, 40.0, 0.0, ownSpeed };
    Mover beside{ 3, 30.0, 2.5, ownSpeed };
    beside.reported = false;
    Mover closer{ 4, 15.0, 3.5, ownSpeed };
    closer.reported = false;
    cars = { &own, &ahead, &beside, &closer };
    auto aheadIs = [](const RoadAhead::Sight &sight) { return sight.ahead ? int(sight.ahead->plid) : 0; };

    QCOMPARE(aheadIs(drive(1.0)), 2);
    ahead.sideways = 1.0; // drifting over, 2.5 m in 2.5 s: kept all the way
    for (int i = 0; i < 5; ++i)
        QCOMPARE(aheadIs(drive(0.5)), 2);
    ahead.sideways = 0.0;
    beside.reported = true; // as far over, but new: not on the path
    QCOMPARE(aheadIs(drive(1.0)), 2);
    ahead.sideways = 1.0;
    drive(1.0); // 3.5 m over
    ahead.sideways = 0.0;
    QCOMPARE(aheadIs(drive(0.5)), 0); // running straight in the next line: let go
    beside.sideways = -2.5; // into the driver's lane
    QCOMPARE(aheadIs(drive(1.0)), 3);
    closer.reported = true;
    closer.sideways = -3.5;
    QCOMPARE(aheadIs(drive(1.0)), 4);
    QVERIFY(std::fabs(lookout.look(positions, 1, nowMs).ahead->distance - (15.0 - testCarLength)) < 0.3);
}

// Of several cars ahead, the nearest is the one to follow; of several coming
// the other way, the one that would be reached soonest.
void tst_RoadAhead::nearestOfEach()
{
    road = roadFor(30.0, 0.0);
    Mover own{ 1, 0.0, 0.0, ownSpeed };
    Mover farAhead{ 2, 90.0, 0.0, 15.0 };
    Mover ahead{ 3, 45.0, 0.5, 15.0 };
    Mover farOncoming{ 4, 140.0, 0.0, 15.0 };
    farOncoming.headingDegrees = 180.0;
    Mover oncoming{ 5, 110.0, -0.5, 15.0 };
    oncoming.headingDegrees = 180.0;
    cars = { &own, &farAhead, &ahead, &farOncoming, &oncoming };
    const RoadAhead::Sight sight = drive(1.0);
    QVERIFY(sight.ahead && sight.oncoming);
    QCOMPARE(int(sight.ahead->plid), 3);
    QCOMPARE(int(sight.oncoming->plid), 5);
    // Listed the other way round, the same.
    cars = { &own, &ahead, &farAhead, &oncoming, &farOncoming };
    std::swap(ahead.plid, farAhead.plid);
    std::swap(oncoming.plid, farOncoming.plid);
    positions.clear();
    lookout.restart();
    const RoadAhead::Sight again = drive(1.0);
    QVERIFY(again.ahead && again.oncoming);
    QCOMPARE(int(again.ahead->plid), 2);
    QCOMPARE(int(again.oncoming->plid), 4);
}

// clang-format off
void tst_RoadAhead::firstSightAcrossTheWrap_data()
{
    QTest::addColumn<double>("roadDegrees");
    QTest::addColumn<double>("headingDegrees"); // the other car's, from the road's way
    QTest::addColumn<QString>("expected");

    // The simulator's directions either side of 0/65535, the driver's and
    // the other car's: a hair apart, not a whole turn.
    QTest::newRow("driver at 65534, the car at 2: the same way") << -0.01 << 0.02 << "ahead";
    QTest::newRow("driver at 2, the car at 65534: the same way") << 0.01 << -0.02 << "ahead";
    QTest::newRow("driver at 65534, the car the wrong way") << -0.01 << 180.0 << "oncoming";
    // Square across, the car goes neither way: a hair is all that decides.
    QTest::newRow("driver at 2, the car across, a hair the driver's way") << 0.01 << 89.0 << "nothing";
}
// clang-format on

// A car in the lane seen for the first time, moving: too short a track for
// its own way, so the simulator's direction decides, against the driver's.
void tst_RoadAhead::firstSightAcrossTheWrap()
{
    QFETCH(double, roadDegrees);
    QFETCH(double, headingDegrees);
    QFETCH(QString, expected);

    road = roadFor(roadDegrees, 0.0);
    Mover own;
    own.plid = 1;
    own.speed = ownSpeed;
    Mover other;
    other.plid = 2;
    other.speed = 15.0;
    other.headingDegrees = headingDegrees;
    // 50 m ahead of the driver, in the lane, when first seen.
    const double h = headingDegrees * 3.14159265358979323846 / 180.0;
    other.along = ownSpeed * driveSeconds + 50.0 - other.speed * std::cos(h) * driveSeconds;
    other.aside = -other.speed * std::sin(h) * driveSeconds;
    RoadAhead::Sight sight;
    for (int t = tickMs; t <= int(driveSeconds * 1000); t += tickMs) {
        own.move(tickMs / 1000.0);
        other.move(tickMs / 1000.0);
        other.reported = t == int(driveSeconds * 1000);
        nowMs += tickMs;
        const LFSPackets::IS_MCI packet(positionsPacket(road, { &own, &other }));
        positions.place(packet, nowMs, 1);
        sight = lookout.look(positions, 1, nowMs);
    }
    const CarPositions::Track *seen = positions.fresh(2, nowMs);
    QVERIFY(seen && !seen->travelKnown);
    QCOMPARE(sight.ahead.has_value(), expected == "ahead");
    QCOMPARE(sight.oncoming.has_value(), expected == "oncoming");
}

QTEST_APPLESS_MAIN(tst_RoadAhead)
#include "tst_roadahead.moc"
