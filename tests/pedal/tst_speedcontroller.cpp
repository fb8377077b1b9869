// SPDX-License-Identifier: GPL-3.0-or-later
#include "controllertrial.h"
#include "pedal/speedcontroller.h"
#include "simulatedcar.h"

#include <QTest>

#include <algorithm>
#include <cmath>

// The cruise's speed controller against the stand-in's cars, none of which
// it knows: steady on the flat, a raised target, a climb and a descent begun
// while holding 100 km/h, each as a row with the bounds a driver would
// notice; a start without a bump, the driver pressing harder, and a throttle
// that never lurches.
class tst_SpeedController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void trial_data();
    void trial();
    void startsWithoutABump_data();
    void startsWithoutABump();
    void waitsWhileTheDriverPressesHarder();
    void integralWaitsWhileHeldBack_data();
    void integralWaitsWhileHeldBack();
    void neverLurches();
};

void tst_SpeedController::initTestCase()
{
    qInfo().noquote() << "\n" + ControllerTrial::table(ControllerTrial::runAll());
}

void tst_SpeedController::trial_data()
{
    QTest::addColumn<QString>("car");
    QTest::addColumn<int>("road");
    for (const SimulatedCar::Model &model : SimulatedCar::models()) {
        for (const ControllerTrial::Road road : { ControllerTrial::Road::Flat, ControllerTrial::Road::StepUp,
                 ControllerTrial::Road::Climb, ControllerTrial::Road::Descent })
            QTest::addRow("%s, %s", qPrintable(model.name), qPrintable(ControllerTrial::roadName(road)))
                << model.name << int(road);
    }
}

void tst_SpeedController::trial()
{
    QFETCH(QString, car);
    QFETCH(int, road);
    const ControllerTrial::Figures f = ControllerTrial::run(SimulatedCar::model(car), ControllerTrial::Road(road));
    const QByteArray figures = ControllerTrial::table({ f }).toUtf8();
    // Steady within half a km/h, without hunting.
    QVERIFY2(f.steadyError <= 0.5, figures.constData());
    QVERIFY2(f.swing < 0.05, figures.constData());
    switch (ControllerTrial::Road(road)) {
    case ControllerTrial::Road::Flat: break;
    case ControllerTrial::Road::StepUp:
        QVERIFY2(f.overshoot <= 1.5, figures.constData());
        QVERIFY2(f.backWithin <= 8.0, figures.constData());
        break;
    case ControllerTrial::Road::Climb:
    case ControllerTrial::Road::Descent:
        QVERIFY2(f.hasPower, "every car here can hold 100 km/h on 6%");
        QVERIFY2(f.departure <= 3.0, figures.constData());
        QVERIFY2(f.backWithin <= 6.0, figures.constData());
        break;
    }
}

void tst_SpeedController::startsWithoutABump_data()
{
    QTest::addColumn<QString>("car");
    QTest::addColumn<bool>("pedal"); // the driver's pedal held the speed; else a learned throttle
    for (const SimulatedCar::Model &model : SimulatedCar::models()) {
        QTest::addRow("%s, from the driver's pedal", qPrintable(model.name)) << model.name << true;
        QTest::addRow("%s, from what was learned", qPrintable(model.name)) << model.name << false;
    }
}

// Cruise goes on at the speed the car has: within a few tenths of a km/h of
// it from the first moment, whether the throttle starts where the driver's
// pedal was or where the last hold learned it.
void tst_SpeedController::startsWithoutABump()
{
    QFETCH(QString, car);
    QFETCH(bool, pedal);
    SimulatedCar sim(SimulatedCar::model(car));
    const double speed = 90.0 / 3.6;
    sim.speed = float(speed);
    SpeedController controller;
    if (pedal) {
        controller.start(sim.holdingThrottle(speed), speed);
    } else {
        // An earlier hold at about this speed taught it the throttle.
        controller.start(0.0, speed);
        for (int i = 0; i < 3000; ++i) {
            sim.throttle = float(controller.step(speed, double(sim.speed), 0.01));
            sim.step(0.01f);
        }
        QVERIFY(std::fabs(controller.learnedHolding() - sim.holdingThrottle(speed)) < 0.01);
        sim.speed = float(speed);
        controller.startLearned(speed);
    }
    double furthest = 0.0;
    for (int i = 0; i < 500; ++i) {
        sim.throttle = float(controller.step(speed, double(sim.speed), 0.01));
        sim.step(0.01f);
        furthest = std::max(furthest, std::fabs(double(sim.speed) - speed) * 3.6);
    }
    QVERIFY2(furthest < 0.3, qPrintable(QString::number(furthest)));
}

// The driver presses harder for ten seconds and the car runs faster: the rule
// waits, so that when he lifts off the car comes back down to the target
// without diving below it.
void tst_SpeedController::waitsWhileTheDriverPressesHarder()
{
    SimulatedCar sim(SimulatedCar::light());
    const double target = 80.0 / 3.6;
    sim.speed = float(target);
    SpeedController controller;
    controller.start(sim.holdingThrottle(target), target);
    for (int i = 0; i < 1000; ++i) {
        const double cruise = controller.step(target, double(sim.speed), 0.01, true);
        sim.throttle = float(std::max(0.6, cruise));
        sim.step(0.01f);
    }
    QVERIFY(sim.speed > float(target) + 5.0f);
    double lowest = 1e9;
    for (int i = 0; i < 3000; ++i) {
        sim.throttle = float(controller.step(target, double(sim.speed), 0.01));
        sim.step(0.01f);
        lowest = std::min(lowest, double(sim.speed));
    }
    QVERIFY2(lowest > target - 1.0 / 3.6, qPrintable(QString::number((lowest - target) * 3.6)));
    QVERIFY(std::fabs(double(sim.speed) - target) < 0.5 / 3.6);
}

void tst_SpeedController::integralWaitsWhileHeldBack_data()
{
    QTest::addColumn<double>("holding"); // the throttle it starts from, at the target
    QTest::addColumn<double>("offset"); // m/s the car is above the target meanwhile
    QTest::addColumn<bool>("overridden");
    QTest::addColumn<double>("seconds");
    // Held back by the rate limit and then by full throttle, below the target.
    QTest::newRow("held back going up") << 0.0 << -10.0 << false << 1.0;
    // Held back by the rate limit and then by a closed throttle, above it.
    QTest::newRow("held back going down") << 1.0 << 10.0 << false << 1.0;
    // Close enough that nothing holds it back: only the driver's foot does.
    QTest::newRow("the driver pressing harder, a little fast") << 0.5 << 0.05 << true << 10.0;
    QTest::newRow("the driver pressing harder, a little slow") << 0.5 << -0.05 << true << 10.0;
}

// While the throttle cannot do what the rule asks, or the driver presses
// harder, the integral stays where it was: back at the target, the throttle
// is the one it started from.
void tst_SpeedController::integralWaitsWhileHeldBack()
{
    QFETCH(double, holding);
    QFETCH(double, offset);
    QFETCH(bool, overridden);
    QFETCH(double, seconds);
    const double target = 25.0;
    SpeedController controller;
    controller.start(holding, target);
    const int steps = int(std::lround(seconds / 0.01));
    for (int i = 0; i < steps; ++i)
        controller.step(target, target + offset, 0.01, overridden);
    // At the target, a step long enough for any throttle: the integral alone.
    QCOMPARE(controller.step(target, target, SpeedController::fullTravelSeconds), holding);
}

// From nothing to a far target, and back: the throttle never moves by more
// than 1 in 0.3 s, and stays between 0 and 1.
void tst_SpeedController::neverLurches()
{
    SimulatedCar sim(SimulatedCar::heavy());
    sim.speed = 10.0f;
    SpeedController controller;
    controller.start(0.0, 10.0);
    double before = 0.0;
    for (int i = 0; i < 2000; ++i) {
        const double target = i < 1000 ? 40.0 : 5.0;
        const double throttle = controller.step(target, double(sim.speed), 0.01);
        QVERIFY(throttle >= 0.0 && throttle <= 1.0);
        QVERIFY2(std::fabs(throttle - before) <= 0.01 / SpeedController::fullTravelSeconds + 1e-9,
            qPrintable(QString::number(throttle - before)));
        before = throttle;
        sim.throttle = float(throttle);
        sim.step(0.01f);
    }
    QCOMPARE(before, 0.0); // above the target, closed: it never brakes
}

QTEST_APPLESS_MAIN(tst_SpeedController)
#include "tst_speedcontroller.moc"
