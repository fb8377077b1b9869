#include "app/sharedcruiseblock.h"
#include "blockview.h"
#include "cruise/carpositions.h"
#include "cruise/cruisecontrol.h"
#include "packets/is_mci.h"
#include "packets/packettype.h"
#include "standininsim.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
constexpr double pi = 3.14159265358979323846;
constexpr int tickMs = 50; // positions as often as the cruise panel asks for them
constexpr float held = 80.0f / 3.6f;

// A straight road through the world at an angle, and cars on it: where each
// is along the road and beside it, how fast, and which way it goes.
struct Road
{
    double degrees = 0.0;

    StandinInSim::CarAt place(quint8 plid, double along, double aside, double speed) const
    {
        const double a = degrees * pi / 180.0;
        StandinInSim::CarAt car;
        car.plid = plid;
        car.x = 1000.0 + along * std::cos(a) - aside * std::sin(a);
        car.y = -500.0 + along * std::sin(a) + aside * std::cos(a);
        car.speed = speed;
        return car;
    }
};

struct Mover
{
    quint8 plid = 0;
    double along = 0.0;
    double aside = 0.0;
    double speed = 0.0; // m/s, along its own heading
    double headingDegrees = 0.0; // from the road's direction
    bool reported = true;

    void move(double seconds)
    {
        const double h = headingDegrees * pi / 180.0;
        along += speed * std::cos(h) * seconds;
        aside += speed * std::sin(h) * seconds;
    }
};
} // namespace

// Following a slower car, against the cruise core alone, on simulated time:
// the car ahead as the geometry decides it, the target lowered, settled,
// raised again and handed back, as rows. The driver's car is a simple car
// whose companion holds the published target without ever braking.
class tst_Following : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void carAhead_data();
    void carAhead();
    void followingRule_data();
    void followingRule();
    void climbsBackWhenTheRoadClears_data();
    void climbsBackWhenTheRoadClears();
    void positionsGoStale();
    void followingOffChangesNothing();
    void commandsKeepTheHeldSpeed();

private:
    // Runs the world for this long; false once cruise was handed back.
    bool run(int ms);
    void engageAt80(double gapSeconds);

    BlockView view;
    std::unique_ptr<CruiseControl> cruise;
    Road road;
    Mover own;
    Mover other;
    qint64 nowMs = 0;
    CruiseControl::HandBack handBack = CruiseControl::HandBack::None;
    float steepestFall = 0.0f; // m/s per tick
    float steepestClimb = 0.0f;
};

void tst_Following::init()
{
    view.attach();
    cruise = std::make_unique<CruiseControl>();
    road = Road();
    own = Mover();
    own.plid = 1;
    other = Mover();
    other.plid = 2;
    nowMs = 100000;
    handBack = CruiseControl::HandBack::None;
    steepestFall = steepestClimb = 0.0f;
}

void tst_Following::cleanup()
{
    cruise.reset();
    view.detach();
}

void tst_Following::engageAt80(double gapSeconds)
{
    cruise->playerJoined(1, 0);
    cruise->playerJoined(2, LFSPackets::PTYPE_REMOTE);
    CruiseControl::Session session;
    session.inGame = session.allowsCruise = true;
    cruise->report(session);
    own.speed = held;
    cruise->telemetry(1, held, 0.0f, 0.0f);
    QVERIFY(cruise->coast(CruiseControl::smallStep).fromOff);
    cruise->setFollowGap(gapSeconds);
}

bool tst_Following::run(int ms)
{
    for (int t = 0; t < ms; t += tickMs) {
        // The companion: up to the target with the throttle, down by coasting only.
        const double seconds = tickMs / 1000.0;
        const double target = cruise->engaged() ? cruise->publishedTarget() : 0.0;
        const double change = std::clamp(target - own.speed, -1.75 * seconds, 2.5 * seconds);
        own.speed = std::max(0.0, own.speed + (cruise->engaged() ? change : -1.75 * seconds));
        own.move(seconds);
        other.move(seconds);
        nowMs += tickMs;

        QList<StandinInSim::CarAt> cars{ road.place(own.plid, own.along, own.aside, own.speed) };
        if (other.reported)
            cars << road.place(other.plid, other.along, other.aside, other.speed);
        const float before = cruise->publishedTarget();
        handBack = cruise->carPositions(LFSPackets::IS_MCI(StandinInSim::carsPacket(cars)), nowMs);
        if (handBack == CruiseControl::HandBack::None)
            handBack = cruise->watchPositions(nowMs);
        if (handBack != CruiseControl::HandBack::None)
            return false;
        const float after = cruise->publishedTarget();
        steepestFall = std::max(steepestFall, before - after);
        steepestClimb = std::max(steepestClimb, after - before);
    }
    return true;
}

// clang-format off
void tst_Following::carAhead_data()
{
    QTest::addColumn<double>("roadDegrees");
    QTest::addColumn<double>("along"); // the other car, from the driver's, along the road
    QTest::addColumn<double>("aside");
    QTest::addColumn<double>("headingDegrees"); // its way, from the road's
    QTest::addColumn<double>("speed");
    QTest::addColumn<bool>("ahead");

    for (const double degrees : { 0.0, 30.0, 45.0, 90.0, 135.0, 200.0, 270.0, 315.0 }) {
        const QByteArray road = QByteArray::number(degrees);
        QTest::addRow("road at %s: 50 m ahead", road.constData()) << degrees << 50.0 << 0.0 << 0.0 << 15.0 << true;
        QTest::addRow("road at %s: 50 m behind", road.constData()) << degrees << -50.0 << 0.0 << 0.0 << 15.0 << false;
        QTest::addRow("road at %s: beside, 3 m over", road.constData()) << degrees << 20.0 << 3.0 << 0.0 << 15.0 << false;
        QTest::addRow("road at %s: oncoming", road.constData()) << degrees << 80.0 << 0.0 << 180.0 << 15.0 << false;
    }
    QTest::newRow("at the edge of the lane, 1.9 m over") << 0.0 << 30.0 << -1.9 << 0.0 << 15.0 << true;
    QTest::newRow("just out of the lane, 2.1 m over") << 0.0 << 30.0 << -2.1 << 0.0 << 15.0 << false;
    QTest::newRow("149 m ahead") << 60.0 << 149.0 << 0.0 << 0.0 << 15.0 << true;
    QTest::newRow("151 m ahead: too far to matter") << 60.0 << 151.0 << 0.0 << 0.0 << 15.0 << false;
    QTest::newRow("going the same way at 40 degrees") << 0.0 << 60.0 << 0.0 << 40.0 << 15.0 << true;
    QTest::newRow("crossing at 60 degrees") << 0.0 << 60.0 << 0.0 << 60.0 << 15.0 << false;
    QTest::newRow("crossing at -60 degrees") << 0.0 << 60.0 << 0.0 << -60.0 << 15.0 << false;
    QTest::newRow("standing in the way") << 225.0 << 40.0 << 0.5 << 0.0 << 0.0 << true;
}
// clang-format on

// Which car is ahead, from two positions of each, on a road at any angle:
// no sense of rotation is assumed anywhere.
void tst_Following::carAhead()
{
    QFETCH(double, roadDegrees);
    QFETCH(double, along);
    QFETCH(double, aside);
    QFETCH(double, headingDegrees);
    QFETCH(double, speed);
    QFETCH(bool, ahead);

    road.degrees = roadDegrees;
    other.along = along;
    other.aside = aside;
    other.speed = speed;
    other.headingDegrees = headingDegrees;
    own.speed = 20.0;
    CarPositions positions;
    double ownAt = 0.0; // along the road, when last placed
    double otherAt = 0.0;
    for (int i = 0; i < 3; ++i) {
        ownAt = own.along;
        otherAt = other.along;
        nowMs += tickMs;
        positions.update(
            LFSPackets::IS_MCI(StandinInSim::carsPacket({ road.place(1, own.along, own.aside, own.speed) })).Info[0],
            nowMs);
        positions.update(
            LFSPackets::IS_MCI(StandinInSim::carsPacket({ road.place(2, other.along, other.aside, other.speed) }))
                .Info[0],
            nowMs);
        own.move(tickMs / 1000.0);
        other.move(tickMs / 1000.0);
    }
    const std::optional<CarPositions::Ahead> found = positions.carAhead(1, nowMs);
    QCOMPARE(bool(found), ahead);
    if (found) {
        QCOMPARE(int(found->plid), 2);
        // Where it was when last placed, along the driver's way.
        QVERIFY2(std::fabs(found->distance - (otherAt - ownAt)) < 0.05, qPrintable(QString::number(found->distance)));
        QVERIFY(std::fabs(found->speed - speed) < 0.01);
    }
}

// clang-format off
void tst_Following::followingRule_data()
{
    QTest::addColumn<double>("gap"); // chosen, s
    QTest::addColumn<double>("aheadKmh");
    QTest::addColumn<double>("along"); // m ahead at the start
    QTest::addColumn<double>("aside");
    QTest::addColumn<double>("headingDegrees");
    QTest::addColumn<int>("runMs");
    QTest::addColumn<QString>("expected"); // settles, held, too close

    QTest::newRow("a slower car ahead: settles at 2.0 s") << 2.0 << 60.0 << 100.0 << 0.0 << 0.0 << 25000 << "settles";
    QTest::newRow("a slower car ahead: settles at 4.0 s") << 4.0 << 60.0 << 140.0 << 0.0 << 0.0 << 30000 << "settles";
    QTest::newRow("a slower car ahead: settles at 0.8 s") << 0.8 << 50.0 << 60.0 << 0.0 << 0.0 << 25000 << "settles";
    QTest::newRow("a faster car ahead: the held speed") << 2.0 << 100.0 << 40.0 << 0.0 << 0.0 << 10000 << "held";
    QTest::newRow("a slower car beside: the held speed") << 2.0 << 60.0 << 5.0 << 3.5 << 0.0 << 3000 << "held";
    QTest::newRow("a slower car behind: the held speed") << 2.0 << 60.0 << -30.0 << 0.0 << 0.0 << 5000 << "held";
    QTest::newRow("an oncoming car: the held speed") << 2.0 << 60.0 << 149.0 << 0.0 << 180.0 << 2000 << "held";
    QTest::newRow("a car standing in the way: handed back") << 2.0 << 0.0 << 40.0 << 0.0 << 0.0 << 1000 << "too close";
    QTest::newRow("closing fast, 2.5 s: followed") << 2.0 << 30.0 << 55.0 << 0.0 << 0.0 << 100 << "lowered";
    QTest::newRow("as fast, 12 m behind it: handed back by the gap") << 2.0 << 80.0 << 12.0 << 0.0 << 0.0 << 100 << "too close";
    QTest::newRow("as fast, 20 m behind it at 0.8 s: the held speed") << 0.8 << 80.0 << 20.0 << 0.0 << 0.0 << 1000 << "held";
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

    engageAt80(gap);
    other.speed = aheadKmh / 3.6;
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
        const double reached = (other.along - own.along) / own.speed;
        QVERIFY2(std::fabs(reached - gap) < 0.15, qPrintable(QString::number(reached)));
        QVERIFY2(std::fabs(cruise->publishedTarget() - other.speed) < 0.5,
            qPrintable(QString::number(cruise->publishedTarget())));
    }
    // Smoothly: never faster than 4 m/s per second down, 2 up.
    QVERIFY(steepestFall <= 4.0f * tickMs / 1000.0f + 1e-4f);
    QVERIFY(steepestClimb <= 2.0f * tickMs / 1000.0f + 1e-4f);
    // Never below the coast floor, never above the held speed.
    QVERIFY(cruise->publishedTarget() >= CruiseControl::coastFloor);
    QVERIFY(cruise->publishedTarget() <= held);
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
    engageAt80(2.0);
    other.speed = 60.0 / 3.6;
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
        other.speed = 120.0 / 3.6;
    }
    steepestClimb = 0.0f;
    QVERIFY(run(1000));
    const float afterOneSecond = cruise->publishedTarget();
    QVERIFY2(afterOneSecond > settled + 1.0f, qPrintable(QString::number(afterOneSecond - settled)));
    QVERIFY(afterOneSecond <= settled + 2.0f + 1e-3f);
    QVERIFY(run(8000));
    QCOMPARE(cruise->publishedTarget(), held);
    QVERIFY(steepestClimb <= 2.0f * tickMs / 1000.0f + 1e-4f);
}

// A car whose position no longer comes is not used after half a second; with
// no position of the driver's car for a second, cruise is handed back.
void tst_Following::positionsGoStale()
{
    engageAt80(2.0);
    other.speed = 60.0 / 3.6;
    other.along = 70.0;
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
        nowMs += tickMs;
        QCOMPARE(cruise->watchPositions(nowMs), CruiseControl::HandBack::None);
    }
    nowMs += tickMs;
    QCOMPARE(cruise->watchPositions(nowMs), CruiseControl::HandBack::NoPositions);
    QVERIFY(!cruise->engaged());
    QCOMPARE(view.reading().engaged, 0);
    QCOMPARE(cruise->heldSpeed(), held);
}

// With following off, positions change nothing: not the block, not the target.
void tst_Following::followingOffChangesNothing()
{
    engageAt80(0.0);
    other.speed = 0.0;
    other.along = 20.0;
    view.mark();
    for (int i = 0; i < 40; ++i) {
        nowMs += tickMs;
        const QList<StandinInSim::CarAt> cars{ road.place(1, own.along + i, 0.0, held), road.place(2, 20.0, 0.0, 0.0) };
        QCOMPARE(cruise->carPositions(LFSPackets::IS_MCI(StandinInSim::carsPacket(cars)), nowMs),
            CruiseControl::HandBack::None);
        QCOMPARE(cruise->watchPositions(nowMs), CruiseControl::HandBack::None);
    }
    QVERIFY(view.untouched());
    QVERIFY(cruise->engaged());
    QCOMPARE(cruise->publishedTarget(), held);
}

// Set, Accel and cc change the held speed, which Resume restores; while
// following, the published target stays below it and never jumps up.
void tst_Following::commandsKeepTheHeldSpeed()
{
    engageAt80(2.0);
    other.speed = 60.0 / 3.6;
    other.along = 80.0;
    QVERIFY(run(15000));
    const float lowered = cruise->publishedTarget();
    QVERIFY(lowered < held - 3.0f);
    QVERIFY(cruise->accel(CruiseControl::largeStep).carriedOut());
    QCOMPARE(cruise->heldSpeed(), held + CruiseControl::largeStep);
    QCOMPARE(cruise->publishedTarget(), lowered);
    QVERIFY(cruise->drop().toOff);
    QVERIFY(cruise->resume().fromOff);
    QCOMPARE(cruise->publishedTarget(), held + CruiseControl::largeStep); // following starts afresh
    cruise->setFollowGap(0.0);
    QCOMPARE(cruise->publishedTarget(), held + CruiseControl::largeStep);
}

QTEST_APPLESS_MAIN(tst_Following)
#include "tst_following.moc"
