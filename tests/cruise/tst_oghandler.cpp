#include "app/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "cruise/oghandler.h"
#include "cruiseblockreader.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QSignalSpy>
#include <QTest>
#include <QUdpSocket>

#include <cmath>
#include <cstring>
#include <limits>

using namespace LFSPackets;

// The speed feed and the pedal disengage, with a 12-byte buffer as the shared block.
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
    void bindFails();

private:
    void feed(OGHandler &handler, float speed, float brake, float clutch, quint8 plid = 0);
    CruiseBlockReader::Reading block() const;

    alignas(4) unsigned char view[12];
};

static const float nan_ = std::numeric_limits<float>::quiet_NaN();

void tst_OGHandler::init()
{
    std::memset(&cruiseState, 0, sizeof cruiseState);
    cruisePlayers = {};
    std::memset(view, 0xee, sizeof view);
    sharedView = view;
    QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
}

void tst_OGHandler::cleanup()
{
    sharedView = nullptr;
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

CruiseBlockReader::Reading tst_OGHandler::block() const
{
    return CruiseBlockReader::decode(QByteArray(reinterpret_cast<const char *>(view), sizeof view));
}

// Cruise was set on player 5's car; the datagram shows the car of the row's PLID.
// clang-format off
void tst_OGHandler::pedalRule_data()
{
    QTest::addColumn<bool>("engaged");
    QTest::addColumn<float>("brake");
    QTest::addColumn<float>("clutch");
    QTest::addColumn<int>("plid");
    QTest::addColumn<bool>("dropped");

    const float threshold = 0.05f;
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

void tst_OGHandler::pedalRule()
{
    QFETCH(bool, engaged);
    QFETCH(float, brake);
    QFETCH(float, clutch);
    QFETCH(int, plid);
    QFETCH(bool, dropped);

    OGHandler handler(nullptr);
    QSignalSpy announced(&handler, SIGNAL(raise_cruiseDisengaged()));
    cruisePlayers = { 5, 5 };
    cruiseState.engaged = engaged;
    cruiseState.targetSpeed = engaged ? 22.0f : 0.0f;
    cruiseState.currentSpeed = 21.0f;

    // The mutex must be free by the time a listener runs.
    bool mutexFree = false;
    connect(&handler, &OGHandler::raise_cruiseDisengaged, this, [&] {
        mutexFree = cruiseMutex.tryLock();
        if (mutexFree)
            cruiseMutex.unlock();
    });

    feed(handler, 12.5f, brake, clutch, quint8(plid));
    QCOMPARE(announced.count(), dropped ? 1 : 0);
    QCOMPARE(int(cruisePlayers.viewed), plid);
    QCOMPARE(mutexFree, dropped);
    if (dropped) {
        QCOMPARE(cruiseState.engaged, quint8(0));
        QCOMPARE(cruiseState.currentSpeed, 21.0f); // not stored
        // Published at once: the companion must not hold speed while the driver brakes.
        QCOMPARE(block().engaged, int(0));
        QCOMPARE(block().currentSpeed, 21.0f);
        QCOMPARE(block().targetSpeed, 22.0f);
    } else {
        QCOMPARE(cruiseState.engaged, quint8(engaged));
        QCOMPARE(block().currentSpeed, 12.5f);
        QCOMPARE(block().engaged, int(engaged));
        QCOMPARE(block().targetSpeed, cruiseState.targetSpeed);
        QCOMPARE(int(view[9]), 0);
    }
}

void tst_OGHandler::disengageReachesBlockAtOnce()
{
    OGHandler handler(nullptr);
    cruiseState.engaged = 1;
    cruiseState.targetSpeed = 22.0f;
    feed(handler, 21.5f, 0.0f, 0.0f);
    QCOMPARE(block().engaged, int(1));
    QCOMPARE(block().currentSpeed, 21.5f);

    // The brake, and then no more telemetry (the game paused): the block already says so.
    feed(handler, 21.0f, 0.8f, 0.0f);
    QCOMPARE(block().engaged, int(0));
    QCOMPARE(block().currentSpeed, 21.5f); // the braking datagram's speed is not stored
    QCOMPARE(block().targetSpeed, 22.0f); // kept for Resume

    feed(handler, 20.0f, 0.9f, 0.0f); // the next one, pedal still down: an ordinary datagram
    QCOMPARE(block().engaged, int(0));
    QCOMPARE(block().currentSpeed, 20.0f);
    QCOMPARE(block().targetSpeed, 22.0f);
}

// clang-format off
void tst_OGHandler::nonFiniteSpeedNotStored_data()
{
    QTest::addColumn<float>("speed");
    QTest::addColumn<bool>("engaged");
    QTest::addColumn<float>("brake");

    const float inf = std::numeric_limits<float>::infinity();
    QTest::newRow("+inf") << inf << false << 0.0f;
    QTest::newRow("-inf") << -inf << false << 0.0f;
    QTest::newRow("NaN") << nan_ << false << 0.0f;
    QTest::newRow("+inf while engaged") << inf << true << 0.0f;
    QTest::newRow("NaN with the brake while engaged") << nan_ << true << 1.0f;
}
// clang-format on

void tst_OGHandler::nonFiniteSpeedNotStored()
{
    QFETCH(float, speed);
    QFETCH(bool, engaged);
    QFETCH(float, brake);

    OGHandler handler(nullptr);
    QSignalSpy announced(&handler, SIGNAL(raise_cruiseDisengaged()));
    cruiseState.engaged = engaged;
    cruiseState.targetSpeed = engaged ? 22.0f : 0.0f;
    feed(handler, 21.0f, 0.0f, 0.0f);

    feed(handler, speed, brake, 0.0f);
    QCOMPARE(cruiseState.currentSpeed, 21.0f);
    QCOMPARE(block().currentSpeed, 21.0f);
    // The pedals of that datagram still count.
    const bool dropped = engaged && brake > 0.05f;
    QCOMPARE(announced.count(), dropped ? 1 : 0);
    QCOMPARE(int(block().engaged), engaged && !dropped ? 1 : 0);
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

    OGHandler handler(nullptr);
    QVERIFY(!handler.telemetryFresh());
    feed(handler, speed, brake, clutch, 5);
    QCOMPARE(handler.telemetryFresh(), fresh);
}

void tst_OGHandler::heldPedalAnnouncesOnce()
{
    OGHandler handler(nullptr);
    QSignalSpy announced(&handler, SIGNAL(raise_cruiseDisengaged()));
    cruiseState.engaged = 1;
    cruiseState.targetSpeed = 22.0f;
    for (int i = 0; i < 50; ++i)
        feed(handler, 22.0f - i * 0.1f, 1.0f, 0.0f);
    QCOMPARE(announced.count(), 1);
}

void tst_OGHandler::targetCarriedUnchanged()
{
    OGHandler handler(nullptr);
    cruiseState.targetSpeed = 17.25f;
    for (int i = 0; i < 20; ++i)
        feed(handler, float(i), 0.0f, 0.0f);
    QCOMPARE(block().targetSpeed, 17.25f);
    QCOMPARE(block().currentSpeed, 19.0f);
}

void tst_OGHandler::telemetryOverUdp()
{
    OGHandler handler(nullptr);
    QCOMPARE(handler.start(), qint16(LFSComm::Success));
    StandinOutGauge sender(LFSComm::simulatorAddress(), LFSComm::outgaugePort);
    StandinOutGauge::Car car;
    car.speed = 12.5f;
    QVERIFY(sender.send(car));
    TRY_COMPARE(block().currentSpeed, 12.5f);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view + 4), 6), QByteArray(6, '\0'));
    car.speed = 13.0f;
    QVERIFY(sender.send(car, true, 99));
    TRY_COMPARE(block().currentSpeed, 13.0f);
}

void tst_OGHandler::bindFails()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(LFSComm::simulatorAddress(), LFSComm::outgaugePort, QAbstractSocket::DontShareAddress));
    OGHandler handler(nullptr);
    QCOMPARE(handler.start(), qint16(LFSComm::NoConnection));

    StandinOutGauge sender(LFSComm::simulatorAddress(), LFSComm::outgaugePort);
    StandinOutGauge::Car car;
    car.speed = 12.5f;
    QVERIFY(sender.send(car));
    TRY_VERIFY(holder.hasPendingDatagrams());
    QCoreApplication::processEvents();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(view), 12), QByteArray(12, char(0xee)));
}

QTEST_GUILESS_MAIN(tst_OGHandler)
#include "tst_oghandler.moc"
