// SPDX-License-Identifier: GPL-3.0-or-later
#include "pedal/throttlemixer.h"

#include <QTest>

#include <cmath>
#include <optional>

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(ThrottleMixer::LetGo)

namespace {
constexpr double tick = 0.01;
constexpr float held = 22.0f;

ThrottleMixer::Seen seen(bool blockThere, int engaged, bool alive, std::optional<double> driver)
{
    ThrottleMixer::Seen s;
    s.blockThere = blockThere;
    s.reading.engaged = engaged;
    s.reading.currentSpeed = held;
    s.reading.targetSpeed = held;
    s.alive = alive;
    s.driver = driver;
    s.seconds = tick;
    return s;
}
} // namespace

// What the virtual pedal carries, as a table: the driver's own throttle, or
// while cruise is engaged by a Tachyline that lives the larger of his and the
// cruise's; and when cruise is let go, and why.
class tst_ThrottleMixer : public QObject
{
    Q_OBJECT

private slots:
    void mixing_data();
    void mixing();
    void takenUpWhereThePedalWas();
    void afterASuspensionWaitsForCruiseOff();
};

// clang-format off
void tst_ThrottleMixer::mixing_data()
{
    QTest::addColumn<bool>("cruisingBefore");
    QTest::addColumn<bool>("blockThere");
    QTest::addColumn<int>("engaged");
    QTest::addColumn<bool>("alive");
    QTest::addColumn<std::optional<double>>("driver");
    QTest::addColumn<QString>("carries"); // driver, cruise
    QTest::addColumn<ThrottleMixer::LetGo>("letGo");

    using L = ThrottleMixer::LetGo;
    const std::optional<double> none;
    QTest::newRow("cruising, the driver presses harder: his") << true << true << 1 << true << std::optional<double>(0.9) << "driver" << L::None;
    QTest::newRow("cruising, the driver's foot resting lightly: the cruise's") << true << true << 1 << true << std::optional<double>(0.02) << "cruise" << L::None;
    QTest::newRow("cruising, no pedal: the cruise's") << true << true << 1 << true << none << "cruise" << L::None;
    QTest::newRow("cruise switched off: the driver's") << true << true << 0 << false << std::optional<double>(0.1) << "driver" << L::SwitchedOff;
    QTest::newRow("cruise switched off, no pedal: nothing") << true << true << 0 << false << none << "driver" << L::SwitchedOff;
    QTest::newRow("the beat stands still: the driver's") << true << true << 1 << false << std::optional<double>(0.1) << "driver" << L::BeatStill;
    QTest::newRow("the block gone: the driver's") << true << false << 0 << false << std::optional<double>(0.1) << "driver" << L::BlockGone;
    QTest::newRow("the pedal unplugged while cruising: the cruise's") << true << true << 1 << true << none << "cruise" << L::None;
    QTest::newRow("off all along: the driver's") << false << true << 0 << false << std::optional<double>(0.4) << "driver" << L::None;
    QTest::newRow("no block all along: the driver's") << false << false << 0 << false << std::optional<double>(0.4) << "driver" << L::None;
    QTest::newRow("a block left engaged, no beat: the driver's") << false << true << 1 << false << std::optional<double>(0.4) << "driver" << L::None;
}
// clang-format on

void tst_ThrottleMixer::mixing()
{
    QFETCH(bool, cruisingBefore);
    QFETCH(bool, blockThere);
    QFETCH(int, engaged);
    QFETCH(bool, alive);
    QFETCH(std::optional<double>, driver);
    QFETCH(QString, carries);
    QFETCH(ThrottleMixer::LetGo, letGo);

    ThrottleMixer mixer;
    // Cruise holding at a throttle of 0.3, the driver's foot off.
    if (cruisingBefore) {
        ThrottleMixer::Carried first = mixer.tick(seen(true, 1, true, std::optional<double>(0.3)));
        QVERIFY(first.takenUp);
        for (int i = 0; i < 10; ++i)
            first = mixer.tick(seen(true, 1, true, std::optional<double>(0.0)));
        QVERIFY(first.cruising);
        QVERIFY(first.cruise > 0.25 && first.cruise < 0.35);
    }
    const ThrottleMixer::Carried carried = mixer.tick(seen(blockThere, engaged, alive, driver));
    QCOMPARE(carried.letGo, letGo);
    QCOMPARE(carried.cruising, blockThere && alive);
    if (carries == "driver")
        QCOMPARE(carried.throttle, driver.value_or(0.0));
    else
        QCOMPARE(carried.throttle, carried.cruise);
    QVERIFY(carried.throttle >= driver.value_or(0.0)); // never less than he asks
}

// Cruise goes on while the driver holds the speed with his pedal: the
// virtual pedal carries exactly that, and the cruise goes on from it. The
// tick that takes it up ends an idle interval (50 ms) below the target: no
// step is made over that interval, and the next is one of the holding pace.
void tst_ThrottleMixer::takenUpWhereThePedalWas()
{
    ThrottleMixer mixer;
    QVERIFY(!mixer.tick(seen(true, 0, false, std::optional<double>(0.37))).cruising);
    ThrottleMixer::Seen takeUp = seen(true, 1, true, std::optional<double>(0.37));
    takeUp.reading.targetSpeed = held + 3.0f;
    takeUp.seconds = 0.05;
    const ThrottleMixer::Carried up = mixer.tick(takeUp);
    QVERIFY(up.takenUp);
    QCOMPARE(up.throttle, 0.37);
    QCOMPARE(up.cruise, 0.37);
    QCOMPARE(mixer.controller().throttle(), 0.37);
    ThrottleMixer::Seen next = takeUp;
    next.driver = 0.0;
    next.seconds = tick;
    const ThrottleMixer::Carried lifted = mixer.tick(next);
    QVERIFY2(lifted.throttle > 0.37 && lifted.throttle <= 0.37 + tick / SpeedController::fullTravelSeconds + 1e-9,
        qPrintable(QString::number(lifted.throttle, 'f', 4)));
    QCOMPARE(mixer.stop(std::optional<double>(0.0)).letGo, ThrottleMixer::LetGo::Stopping);
    QCOMPARE(mixer.stop(std::optional<double>(0.0)).letGo, ThrottleMixer::LetGo::None); // once
}

// Nobody held the speed while the program was suspended: cruise is taken up
// again only once Tachyline has switched it off and on again.
void tst_ThrottleMixer::afterASuspensionWaitsForCruiseOff()
{
    ThrottleMixer mixer;
    QVERIFY(mixer.tick(seen(true, 1, true, std::nullopt)).takenUp);
    QCOMPARE(mixer.stop(std::nullopt).letGo, ThrottleMixer::LetGo::Stopping);
    mixer.waitForCruiseOff();
    // Engaged behind a moving beat, and still not held: it says why (the
    // dry run's line says what this says).
    const ThrottleMixer::Carried waiting = mixer.tick(seen(true, 1, true, std::nullopt));
    QVERIFY(!waiting.cruising);
    QCOMPARE(waiting.idle, ThrottleMixer::Idle::WaitingForOff);
    const ThrottleMixer::Carried off = mixer.tick(seen(true, 0, false, std::nullopt));
    QVERIFY(!off.cruising);
    QCOMPARE(off.idle, ThrottleMixer::Idle::Off);
    const ThrottleMixer::Carried again = mixer.tick(seen(true, 1, true, std::nullopt));
    QVERIFY(again.takenUp);
    QCOMPARE(again.idle, ThrottleMixer::Idle::None);
    QCOMPARE(mixer.tick(seen(true, 1, false, std::nullopt)).idle, ThrottleMixer::Idle::BeatStill);
    QCOMPARE(mixer.tick(seen(false, 0, false, std::nullopt)).idle, ThrottleMixer::Idle::NoBlock);
}

QTEST_APPLESS_MAIN(tst_ThrottleMixer)
#include "tst_throttlemixer.moc"
