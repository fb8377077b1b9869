// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/cruiseblockreader.h"
#include "block/sharedcruiseblock.h"
#include "blockview.h"
#include "comm/simulatorendpoints.h"
#include "cruise/cruisecontrol.h"
#include "cruise/cruiseheartbeat.h"
#include "cruise/oghandler.h"
#include "cruisetables.h"
#include "settableclock.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace LFSPackets;

// The OutGauge side: the pedal table through a real socket (on a port of the
// handler's own), the speed feed, and the bind; with a 12-byte buffer as the
// shared block.
class tst_OGHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void pedalRule_data();
    void pedalRule();
    void disengageReachesBlockAtOnce();
    void nonFiniteSpeedNotStored_data();
    void nonFiniteSpeedNotStored();
    void onlyReadableTelemetryIsFresh_data();
    void onlyReadableTelemetryIsFresh();
    void heldPedalAnnouncesOnce();
    void targetCarriedUnchanged();
    void telemetryOverUdp();
    void queuedTelemetryIsNoSilence();
    void bindFails();
    void stopsOfTheProcess_data();
    void stopsOfTheProcess();
    void beatWhileEngaged();

private:
    void feed(OGHandler &handler, float speed, float brake, float clutch, quint8 plid = 5);
    // In the game, player 5's car at 22 m/s, Set: cruise holds 22 m/s.
    void engageOnPlayer5();

    BlockView view;
    SettableClock clock; // the core's: telemetry ages only when told
    std::unique_ptr<CruiseControl> cruise;
};

static const float nan_ = std::numeric_limits<float>::quiet_NaN();

void tst_OGHandler::init()
{
    view.attach();
    clock.set(0);
    cruise = std::make_unique<CruiseControl>(view.data(), clock);
    QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
}

void tst_OGHandler::cleanup()
{
    cruise.reset();
}

void tst_OGHandler::feed(OGHandler &handler, float speed, float brake, float clutch, quint8 plid)
{
    OutGaugePack packet(nullptr);
    packet.PLID = plid;
    packet.Speed = speed;
    packet.Brake = brake;
    packet.Clutch = clutch;
    QVERIFY(QMetaObject::invokeMethod(
        &handler, "on_OutGaugePack", Qt::DirectConnection, Q_ARG(LFSPackets::OutGaugePack, packet)));
}

void tst_OGHandler::engageOnPlayer5()
{
    CruiseControl::Session session;
    session.inGame = true;
    session.allowsCruise = true;
    cruise->report(session);
    cruise->playerJoined(5, 0); // the driver's own
    cruise->telemetry(5, 22.0f, 0.0f, 0.0f);
    QVERIFY(cruise->coast(CruiseControl::smallStep).carriedOut());
    QVERIFY(cruise->engaged());
}

void tst_OGHandler::pedalRule_data()
{
    CruiseTables::pedalRows();
}

// The row's datagram over UDP, as the simulator sends it.
void tst_OGHandler::pedalRule()
{
    QFETCH(bool, engaged);
    QFETCH(float, brake);
    QFETCH(float, clutch);
    QFETCH(int, plid);
    QFETCH(bool, dropped);

    OGHandler handler(*cruise, 0);
    QVERIFY(handler.start());
    if (engaged)
        engageOnPlayer5();
    else
        cruise->telemetry(5, 22.0f, 0.0f, 0.0f);
    cruise->telemetry(5, 21.0f, 0.0f, 0.0f);
    QSignalSpy announced(cruise.get(), &CruiseControl::engagedChanged);

    // By the time a listener runs, the block says what is announced.
    bool blockSaidOff = false;
    connect(cruise.get(), &CruiseControl::engagedChanged, this,
        [&](bool engaged) { blockSaidOff = !engaged && view.reading().engaged == 0; });

    StandinOutGauge sender(LFSComm::simulatorAddress(), handler.localPort());
    StandinOutGauge::Car car;
    car.plid = quint8(plid);
    car.speed = 12.5f;
    car.brake = brake;
    car.clutch = clutch;
    const quint16 beat = view.reading().beat;
    QVERIFY(sender.send(car));
    // Either way the block is written: the drop, or the speed.
    TRY_VERIFY(view.reading().beat != beat);
    QCOMPARE(announced.count(), dropped ? 1 : 0);
    if (dropped)
        QCOMPARE(announced.first().first().toBool(), false);
    QCOMPARE(int(cruise->viewedPlayer()), plid);
    QCOMPARE(blockSaidOff, dropped);
    if (dropped) {
        QVERIFY(!cruise->engaged());
        QCOMPARE(cruise->blockState().currentSpeed, 21.0f); // not stored
        // Published at once: the companion must not hold speed while the driver brakes.
        QCOMPARE(view.reading().engaged, int(0));
        QCOMPARE(view.reading().currentSpeed, 21.0f);
        QCOMPARE(view.reading().targetSpeed, 22.0f);
    } else {
        QCOMPARE(cruise->engaged(), engaged);
        QCOMPARE(view.reading().currentSpeed, 12.5f);
        QCOMPARE(view.reading().engaged, int(engaged));
        QCOMPARE(view.reading().targetSpeed, engaged ? 22.0f : 0.0f);
        QCOMPARE(int(view[9]), 0);
    }
}

void tst_OGHandler::disengageReachesBlockAtOnce()
{
    OGHandler handler(*cruise);
    engageOnPlayer5();
    feed(handler, 21.5f, 0.0f, 0.0f);
    QCOMPARE(view.reading().engaged, int(1));
    QCOMPARE(view.reading().currentSpeed, 21.5f);

    // The brake, and then no more telemetry (the game paused): the block already says so.
    feed(handler, 21.0f, 0.8f, 0.0f);
    QCOMPARE(view.reading().engaged, int(0));
    QCOMPARE(view.reading().currentSpeed, 21.5f); // the braking datagram's speed is not stored
    QCOMPARE(view.reading().targetSpeed, 22.0f); // kept for Resume

    feed(handler, 20.0f, 0.9f, 0.0f); // the next one, pedal still down: an ordinary datagram
    QCOMPARE(view.reading().engaged, int(0));
    QCOMPARE(view.reading().currentSpeed, 20.0f);
    QCOMPARE(view.reading().targetSpeed, 22.0f);
}

// clang-format off
void tst_OGHandler::nonFiniteSpeedNotStored_data()
{
    QTest::addColumn<float>("speed");
    QTest::addColumn<bool>("engaged");
    QTest::addColumn<float>("brake");
    QTest::addColumn<bool>("dropped"); // the pedals of that datagram still count

    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("+inf") << inf << false << 0.0f << false;
    QTest::newRow("-inf") << -inf << false << 0.0f << false;
    QTest::newRow("NaN") << nan_ << false << 0.0f << false;
    QTest::newRow("+inf while engaged") << inf << true << 0.0f << false;
    QTest::newRow("NaN with the brake while engaged") << nan_ << true << 1.0f << true;
}
// clang-format on

void tst_OGHandler::nonFiniteSpeedNotStored()
{
    QFETCH(float, speed);
    QFETCH(bool, engaged);
    QFETCH(float, brake);
    QFETCH(bool, dropped);

    OGHandler handler(*cruise);
    if (engaged)
        engageOnPlayer5();
    QSignalSpy announced(cruise.get(), &CruiseControl::engagedChanged);
    feed(handler, 21.0f, 0.0f, 0.0f);

    feed(handler, speed, brake, 0.0f);
    QCOMPARE(cruise->blockState().currentSpeed, 21.0f);
    QCOMPARE(view.reading().currentSpeed, 21.0f);
    QCOMPARE(announced.count(), dropped ? 1 : 0);
    QCOMPARE(int(view.reading().engaged), engaged && !dropped ? 1 : 0);
}

// clang-format off
void tst_OGHandler::onlyReadableTelemetryIsFresh_data()
{
    QTest::addColumn<float>("speed");
    QTest::addColumn<float>("brake");
    QTest::addColumn<float>("clutch");
    QTest::addColumn<bool>("fresh");

    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("all numbers") << 20.0f << 0.0f << 0.0f << true;
    QTest::newRow("a pedal pressed") << 20.0f << 1.0f << 0.0f << true;
    QTest::newRow("speed NaN") << nan_ << 0.0f << 0.0f << false;
    QTest::newRow("speed infinite") << inf << 0.0f << 0.0f << false;
    QTest::newRow("brake NaN") << 20.0f << nan_ << 0.0f << false;
    QTest::newRow("clutch NaN") << 20.0f << 0.0f << nan_ << false;
    QTest::newRow("brake infinite") << 20.0f << inf << 0.0f << false;
    QTest::newRow("all NaN") << nan_ << nan_ << nan_ << false;
}
// clang-format on

// Only a datagram whose speed and pedals are numbers shows the pedals: the
// others neither keep an engaged cruise alive nor let one be engaged.
void tst_OGHandler::onlyReadableTelemetryIsFresh()
{
    QFETCH(float, speed);
    QFETCH(float, brake);
    QFETCH(float, clutch);
    QFETCH(bool, fresh);

    OGHandler handler(*cruise);
    QVERIFY(!cruise->telemetryFresh());
    feed(handler, speed, brake, clutch);
    QCOMPARE(cruise->telemetryFresh(), fresh);
}

void tst_OGHandler::heldPedalAnnouncesOnce()
{
    OGHandler handler(*cruise);
    engageOnPlayer5();
    QSignalSpy announced(cruise.get(), &CruiseControl::engagedChanged);
    for (int i = 0; i < 50; ++i)
        feed(handler, 22.0f - i * 0.1f, 1.0f, 0.0f);
    QCOMPARE(announced.count(), 1);
}

void tst_OGHandler::targetCarriedUnchanged()
{
    OGHandler handler(*cruise);
    engageOnPlayer5();
    for (int i = 0; i < 20; ++i)
        feed(handler, float(i), 0.0f, 0.0f);
    QCOMPARE(view.reading().targetSpeed, 22.0f);
    QCOMPARE(view.reading().currentSpeed, 19.0f);
}

void tst_OGHandler::telemetryOverUdp()
{
    OGHandler handler(*cruise, 0);
    QVERIFY(handler.start());
    QVERIFY(handler.localPort() != 0);
    StandinOutGauge sender(LFSComm::simulatorAddress(), handler.localPort());
    StandinOutGauge::Car car;
    car.speed = 12.5f;
    QVERIFY(sender.send(car));
    TRY_COMPARE(view.reading().currentSpeed, 12.5f);
    QCOMPARE(view.bytes().mid(4, 6), QByteArray(6, '\0'));
    car.speed = 13.0f;
    QVERIFY(sender.sendWithId(car, 99));
    TRY_COMPARE(view.reading().currentSpeed, 13.0f);
}

// After a stall the watchdog may be handled before a datagram that arrived in
// time: what is queued is read first, and keeps cruise on. Silence still ends it.
void tst_OGHandler::queuedTelemetryIsNoSilence()
{
    OGHandler handler(*cruise, 0);
    QVERIFY(handler.start());
    engageOnPlayer5();
    QVERIFY(handler.watchingPedals()); // from the core's announcement, with no adapter between
    StandinOutGauge sender(LFSComm::simulatorAddress(), handler.localPort());
    StandinOutGauge::Car car;
    car.plid = 5;
    car.speed = 23.0f;

    // The event loop stands still; the datagram comes 0.7 s after the last one,
    // and the watchdog is handled 0.5 s later. Only the datagram's way across
    // loopback takes real time.
    clock.advance(CruiseControl::telemetryTimeoutMs - 300);
    QVERIFY(sender.send(car));
    QThread::msleep(50);
    clock.advance(500);
    QVERIFY(QMetaObject::invokeMethod(&handler, "on_watchdogDue"));
    QVERIFY(cruise->engaged());
    QCOMPARE(view.reading().engaged, 1);
    QCOMPARE(view.reading().currentSpeed, 23.0f);

    clock.advance(CruiseControl::telemetryTimeoutMs + 100);
    QTest::ignoreMessage(QtDebugMsg, "Telemetry stopped: cruise off.");
    QVERIFY(QMetaObject::invokeMethod(&handler, "on_watchdogDue"));
    QVERIFY(!cruise->engaged());
    QCOMPARE(view.reading().engaged, 0);
}

void tst_OGHandler::bindFails()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(LFSComm::simulatorAddress(), 0, QAbstractSocket::DontShareAddress));
    OGHandler handler(*cruise, holder.localPort());
    QTest::ignoreMessage(QtDebugMsg,
        qPrintable(QStringLiteral("Cannot receive telemetry on %1: \"The bound address is already in use\"")
                       .arg(LFSComm::endpointText(holder.localPort()))));
    QVERIFY(!handler.start());

    view.mark();
    StandinOutGauge sender(LFSComm::simulatorAddress(), holder.localPort());
    StandinOutGauge::Car car;
    car.speed = 12.5f;
    QVERIFY(sender.send(car));
    TRY_VERIFY(holder.hasPendingDatagrams());
    QCoreApplication::processEvents();
    QCOMPARE(view.bytes(), QByteArray(12, char(0xee)));
}

// clang-format off
void tst_OGHandler::stopsOfTheProcess_data()
{
    QTest::addColumn<QString>("stop"); // suspending: Ctrl+Z; continued: after SIGSTOP or Ctrl+Z
    QTest::addColumn<bool>("engaged");
    QTest::addColumn<QString>("line"); // empty: none

    QTest::newRow("suspended while engaged") << "suspending" << true << "Suspended: cruise off.";
    QTest::newRow("suspended while off") << "suspending" << false << "Suspended: cruise off.";
    QTest::newRow("continued while engaged: nobody watched the pedals") << "continued" << true << "Continued after a stop: cruise off.";
    QTest::newRow("continued while off") << "continued" << false << QString();
}
// clang-format on

// What the process's stops do to cruise, as the signal handling delivers them:
// off as with a pedal (the held speed kept), the driver told.
void tst_OGHandler::stopsOfTheProcess()
{
    QFETCH(QString, stop);
    QFETCH(bool, engaged);
    QFETCH(QString, line);

    OGHandler handler(*cruise);
    if (engaged)
        engageOnPlayer5();
    QSignalSpy announced(cruise.get(), &CruiseControl::engagedChanged);
    if (!line.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    if (stop == "suspending")
        handler.on_suspending();
    else
        handler.on_continued();
    QCOMPARE(announced.count(), engaged ? 1 : 0);
    QVERIFY(!cruise->engaged());
    QCOMPARE(view.reading().engaged, 0);
    QCOMPARE(cruise->heldSpeed(), engaged ? 22.0f : 0.0f);
    QVERIFY(!handler.watchingPedals());
}

// The block's beat moves while cruise is engaged, with no telemetry at all,
// and stands still once it is off.
void tst_OGHandler::beatWhileEngaged()
{
    OGHandler handler(*cruise);
    CruiseHeartbeat heartbeat(*cruise);
    engageOnPlayer5();
    QVERIFY(heartbeat.isBeating());
    QVERIFY(handler.watchingPedals());
    const quint16 start = view.reading().beat;
    QTest::qWait(4 * CruiseHeartbeat::intervalMs);
    QVERIFY2(quint16(view.reading().beat - start) >= 2, "the beat stood still while engaged");
    cruise->drop();
    QVERIFY(!heartbeat.isBeating());
    const quint16 off = view.reading().beat;
    QTest::qWait(3 * CruiseHeartbeat::intervalMs);
    QCOMPARE(view.reading().beat, off);
}

QTEST_GUILESS_MAIN(tst_OGHandler)
#include "tst_oghandler.moc"
