#include "comm/outgaugecomm.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QTest>
#include <QUdpSocket>

using namespace LFSComm;
using namespace LFSPackets;

class tst_OutGaugeComm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void lengths_data();
    void lengths();
    void queued_data();
    void queued();
    void bindFails();
    void portNotShared();
    void disposedMessage();

private:
    struct Seen
    {
        QList<float> speeds;
        QList<quint32> ids;
        QList<qint16> errors;
    };
    void record(OutGaugeComm &receiver, Seen &seen);
    // Binds to a port the system chooses (the fixed one is not what is tested here).
    quint16 bindAnywhere(OutGaugeComm &receiver);
};

void tst_OutGaugeComm::init()
{
    QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
}

quint16 tst_OutGaugeComm::bindAnywhere(OutGaugeComm &receiver)
{
    if (receiver.bind(QHostAddress::LocalHost, 0) != Success)
        return 0;
    return receiver.localPort();
}

void tst_OutGaugeComm::record(OutGaugeComm &receiver, Seen &seen)
{
    connect(&receiver, &OutGaugeComm::raise_OutGaugePack, this, [&seen](const OutGaugePack &p) {
        seen.speeds << p.Speed;
        seen.ids << p.ID;
    });
    connect(&receiver, &OutGaugeComm::raise_commError, this, [&seen](qint16 code) { seen.errors << code; });
}

// clang-format off
void tst_OutGaugeComm::lengths_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("0") << 0 << false;
    QTest::newRow("91") << 91 << false;
    QTest::newRow("92") << 92 << true;
    QTest::newRow("93") << 93 << false;
    QTest::newRow("96") << 96 << true;
    QTest::newRow("100") << 100 << false;
    QTest::newRow("60000") << 60000 << false;
}
// clang-format on

void tst_OutGaugeComm::lengths()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);

    OutGaugeComm receiver;
    Seen seen;
    record(receiver, seen);
    const quint16 port = bindAnywhere(receiver);
    QVERIFY(port != 0);

    StandinOutGauge::Car car;
    car.speed = 12.5f;
    QByteArray datagram = StandinOutGauge::datagramWithId(car, 7);
    datagram.resize(length);
    StandinOutGauge sender(QHostAddress::LocalHost, port);
    QVERIFY(sender.sendRaw(datagram));
    // A good datagram behind it shows that the first one has been handled.
    car.speed = 1.0f;
    QVERIFY(sender.send(car));

    TRY_COMPARE(seen.speeds.size(), accepted ? 2 : 1);
    QCOMPARE(seen.errors, accepted ? QList<qint16>() : QList<qint16>{ MalformedData });
    QCOMPARE(seen.speeds.last(), 1.0f);
    if (accepted) {
        QCOMPARE(seen.speeds.first(), 12.5f);
        QCOMPARE(seen.ids.first(), length == 96 ? quint32(7) : quint32(0));
    }
}

// clang-format off
void tst_OutGaugeComm::queued_data()
{
    QTest::addColumn<QList<QByteArray>>("datagrams");
    QTest::addColumn<QList<float>>("speeds");
    QTest::addColumn<QList<qint16>>("errors");

    auto at = [](float speed) {
        StandinOutGauge::Car car;
        car.speed = speed;
        return StandinOutGauge::datagram(car);
    };
    QTest::newRow("two at once: one per notification") << QList<QByteArray>{ at(1.0f), at(2.0f) }
                                                        << QList<float>{ 1.0f, 2.0f } << QList<qint16>{};
    QTest::newRow("bad ones do not block the queue")
        << QList<QByteArray>{ QByteArray(100, 'x'), QByteArray(), at(3.0f) } << QList<float>{ 3.0f }
        << QList<qint16>{ MalformedData, MalformedData };
}
// clang-format on

void tst_OutGaugeComm::queued()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QList<float>, speeds);
    QFETCH(QList<qint16>, errors);

    OutGaugeComm receiver;
    Seen seen;
    record(receiver, seen);
    const quint16 port = bindAnywhere(receiver);
    QVERIFY(port != 0);

    // All queued before the receiver gets to run.
    StandinOutGauge sender(QHostAddress::LocalHost, port);
    for (const QByteArray &datagram : datagrams)
        QVERIFY(sender.sendRaw(datagram));
    TRY_COMPARE(seen.speeds.size() + seen.errors.size(), datagrams.size());
    QCOMPARE(seen.speeds, speeds);
    QCOMPARE(seen.errors, errors);
}

void tst_OutGaugeComm::bindFails()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = holder.localPort();

    OutGaugeComm receiver;
    Seen seen;
    record(receiver, seen);
    QCOMPARE(receiver.bind(QHostAddress::LocalHost, port), qint16(NoConnection));
    QCOMPARE(receiver.localPort(), quint16(0));

    // A datagram to that port goes to one socket only, and that is the holder.
    StandinOutGauge sender(QHostAddress::LocalHost, port);
    QVERIFY(sender.send(StandinOutGauge::Car()));
    TRY_VERIFY(holder.hasPendingDatagrams());
    QCoreApplication::processEvents();
    QVERIFY(seen.speeds.isEmpty());
    QVERIFY(seen.errors.isEmpty());
    QCOMPARE(receiver.lastError(), QString("The bound address is already in use"));

    // Once the holder has gone, the same receiver binds on the next try.
    holder.close();
    QCOMPARE(receiver.bind(QHostAddress::LocalHost, port), qint16(Success));
    QVERIFY(sender.send(StandinOutGauge::Car()));
    TRY_COMPARE(seen.speeds.size(), 1);
}

// While the receiver holds its port, nobody else gets a share of it, even a
// socket that asks to share: the datagrams, and with them the pedals, are its alone.
void tst_OutGaugeComm::portNotShared()
{
    OutGaugeComm receiver;
    const quint16 port = bindAnywhere(receiver);
    QVERIFY(port != 0);
    QUdpSocket second;
    QVERIFY(
        !second.bind(QHostAddress::LocalHost, port, QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint));
}

void tst_OutGaugeComm::disposedMessage()
{
    // Unbound: the socket is deleted without closing, and the message still comes.
    {
        OutGaugeComm receiver;
    }
    QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
    {
        OutGaugeComm receiver;
        QVERIFY(bindAnywhere(receiver) != 0);
    }
}

QTEST_GUILESS_MAIN(tst_OutGaugeComm)
#include "tst_outgaugecomm.moc"
