#include "programundertest.h"
#include "standinworld.h"
#include "trywait.h"

#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

#include <cmath>
#include <limits>

// Following, driven end to end: the built program beside the stand-in's
// world, whose car the built-in companion drives at the published target on
// a straight road, with player 2 ahead. The gap settles at the chosen two
// seconds, and a hard brake ahead hands cruise back at once.
class tst_FollowingDrive : public QObject
{
    Q_OBJECT

private slots:
    void followsAndHandsBack();
};

namespace {
quint16 freeTcpPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16(0);
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress(QHostAddress::LocalHost), 0) ? probe.localPort() : quint16(0);
}
} // namespace

void tst_FollowingDrive::followsAndHandsBack()
{
    StandinWorld::Options options;
    options.insimPort = freeTcpPort();
    options.outgaugePort = freeUdpPort();
    QVERIFY(options.insimPort != 0 && options.outgaugePort != 0);
    StandinWorld world(options);
    QString error;
    QVERIFY2(world.listen(&error), qPrintable(error));
    ProgramUnderTest program;
    QVERIFY(program.start({ "--insim-port", QString::number(options.insimPort), "--outgauge-port",
        QString::number(options.outgaugePort), "--follow-gap", "2" }));
    world.startTicking();
    TRY_VERIFY_WITH_TIMEOUT(world.insim().initReceived() && world.blockAttached(), 10000);
    world.enterGame(true);
    TRY_COMPARE(world.insim().screen().size(), 3);

    // Up to 80 km/h, and Set.
    world.driverThrottle = 1.0f;
    TRY_VERIFY_WITH_TIMEOUT(world.car().speed >= 22.3f, 15000);
    world.driverThrottle = 0.0f;
    world.click(StandinWorld::PanelButton::Coast, StandinWorld::MouseButton::Left);
    TRY_COMPARE(world.block().engaged, 1);
    const float held = world.block().targetSpeed;

    // Player 2 at 60 km/h, 80 m ahead: after 20 s behind it, two seconds.
    world.putAhead(60.0f);
    QTest::qWait(20000);
    QCOMPARE(world.block().engaged, 1);
    const double gap = world.gapAhead();
    qInfo("the gap after 20 s behind it: %.2f s", gap);
    QVERIFY2(std::fabs(gap - 2.0) <= 0.3, qPrintable(QString::number(gap)));
    QVERIFY(world.buttonText(1).startsWith("Cruise: Follow "));

    // A hard brake ahead: cruise is off within 100 ms of the car ahead being
    // too close by the rule (under 2 s to reach it, or a third of the gap).
    double tooCloseAt = -1.0;
    double offAt = -1.0;
    connect(&world, &StandinWorld::ticked, this, [&] {
        const double now = world.seconds();
        const double g = world.gapAhead();
        if (tooCloseAt < 0 && (world.timeToReachAhead() < 2.0 || (g >= 0.0 && g < 2.0 / 3.0)))
            tooCloseAt = now;
        if (offAt < 0 && world.block().engaged == 0)
            offAt = now;
    });
    world.brakeAhead();
    TRY_VERIFY(offAt >= 0.0);
    QVERIFY(tooCloseAt >= 0.0);
    qInfo("too close at %.3f s, off at %.3f s", tooCloseAt, offAt);
    QVERIFY2(offAt - tooCloseAt <= 0.100,
        qPrintable(QStringLiteral("too close at %1 s, off at %2 s").arg(tooCloseAt).arg(offAt)));
    TRY_VERIFY(world.insim().localMessages().contains("Tachyline: car ahead too close: cruise off"));
    // As a pedal does: Resume brings back the held speed, once the lane is clear.
    world.moveAside();
    world.click(StandinWorld::PanelButton::Accel, StandinWorld::MouseButton::Left);
    TRY_COMPARE(world.block().engaged, 1);
    QCOMPARE(world.block().targetSpeed, held);
    QVERIFY(program.stop());
    QVERIFY(program.finished(0));
}

QTEST_GUILESS_MAIN(tst_FollowingDrive)
#include "tst_followingdrive.moc"
