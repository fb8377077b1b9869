// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/outgaugecomm.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <cstring>

#ifdef __linux__
#    include <fcntl.h>
#    include <net/if.h>
#    include <sched.h>
#    include <sys/ioctl.h>
#    include <sys/socket.h>
#    include <unistd.h>
#endif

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
    void forwardsEveryDatagramOnce();
    void passedOnOnlyAfterThePedals();
    void targetsAtMost16();
    void passedOnComesBack_data();
    void passedOnComesBack();
    void targetReachableLater();

private:
    struct Seen
    {
        QList<float> speeds;
        QList<quint32> ids;
        int dropped = 0; // said by raise_errorOccurred(ProtocolError)
        int otherErrors = 0;
    };
    void record(OutGaugeComm &receiver, Seen &seen);
    // Binds to a port the system chooses (the fixed one is not what is tested here).
    quint16 bindAnywhere(OutGaugeComm &receiver);
    // Datagrams with speeds 1, 2, ... count, each one different, as the game's are.
    static QList<QByteArray> drive(int count);
};

namespace {
// The console lines a test provokes, the disposal's aside.
QStringList lines;
void keepLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (message != QLatin1String("OgComm disposed"))
        lines << message;
}

struct LinesKept
{
    LinesKept()
        : previous(qInstallMessageHandler(keepLine))
    {
        lines.clear();
    }
    ~LinesKept() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

// A port nothing listens on once this returns.
quint16 freePort()
{
    QUdpSocket probe;
    if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return probe.localPort();
}

QList<QByteArray> received(QUdpSocket &socket)
{
    QList<QByteArray> datagrams;
    while (socket.hasPendingDatagrams())
        datagrams << socket.receiveDatagram().data();
    return datagrams;
}
} // namespace

void tst_OutGaugeComm::init()
{
    QTest::ignoreMessage(QtDebugMsg, "OgComm disposed");
}

quint16 tst_OutGaugeComm::bindAnywhere(OutGaugeComm &receiver)
{
    if (!receiver.bind(QHostAddress::LocalHost, 0))
        return 0;
    return receiver.localPort();
}

void tst_OutGaugeComm::record(OutGaugeComm &receiver, Seen &seen)
{
    connect(&receiver, &OutGaugeComm::raise_OutGaugePack, this, [&seen](const OutGaugePack &p) {
        seen.speeds << p.Speed;
        seen.ids << p.ID;
    });
    connect(&receiver, &OutGaugeComm::raise_errorOccurred, this,
        [&seen](Error error) { ++(error == Error::ProtocolError ? seen.dropped : seen.otherErrors); });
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
    QCOMPARE(seen.dropped, accepted ? 0 : 1);
    QCOMPARE(seen.otherErrors, 0);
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
    QTest::addColumn<int>("dropped");

    auto at = [](float speed) {
        StandinOutGauge::Car car;
        car.speed = speed;
        return StandinOutGauge::datagram(car);
    };
    QTest::newRow("two at once: one per notification") << QList<QByteArray>{ at(1.0f), at(2.0f) }
                                                        << QList<float>{ 1.0f, 2.0f } << 0;
    QTest::newRow("bad ones do not block the queue")
        << QList<QByteArray>{ QByteArray(100, 'x'), QByteArray(), at(3.0f) } << QList<float>{ 3.0f }
        << 2;
}
// clang-format on

void tst_OutGaugeComm::queued()
{
    QFETCH(QList<QByteArray>, datagrams);
    QFETCH(QList<float>, speeds);
    QFETCH(int, dropped);

    OutGaugeComm receiver;
    Seen seen;
    record(receiver, seen);
    const quint16 port = bindAnywhere(receiver);
    QVERIFY(port != 0);

    // All queued before the receiver gets to run.
    StandinOutGauge sender(QHostAddress::LocalHost, port);
    for (const QByteArray &datagram : datagrams)
        QVERIFY(sender.sendRaw(datagram));
    TRY_COMPARE(seen.speeds.size() + seen.dropped, datagrams.size());
    QCOMPARE(seen.speeds, speeds);
    QCOMPARE(seen.dropped, dropped);
    QCOMPARE(seen.otherErrors, 0);
}

void tst_OutGaugeComm::bindFails()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress));
    const quint16 port = holder.localPort();

    OutGaugeComm receiver;
    Seen seen;
    record(receiver, seen);
    QVERIFY(!receiver.bind(QHostAddress::LocalHost, port));
    QCOMPARE(receiver.error(), Error::ConnectionError);
    QCOMPARE(receiver.localPort(), quint16(0));

    // A datagram to that port goes to one socket only, and that is the holder.
    StandinOutGauge sender(QHostAddress::LocalHost, port);
    QVERIFY(sender.send(StandinOutGauge::Car()));
    TRY_VERIFY(holder.hasPendingDatagrams());
    QCoreApplication::processEvents();
    QVERIFY(seen.speeds.isEmpty());
    QCOMPARE(seen.dropped, 0);
    QCOMPARE(seen.otherErrors, 1); // the bind's, said as it was kept
    QCOMPARE(receiver.errorString(), QString("The bound address is already in use"));

    // Once the holder has gone, the same receiver binds on the next try.
    holder.close();
    QVERIFY(receiver.bind(QHostAddress::LocalHost, port));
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

QList<QByteArray> tst_OutGaugeComm::drive(int count)
{
    QList<QByteArray> datagrams;
    StandinOutGauge::Car car;
    for (int i = 1; i <= count; ++i) {
        car.speed = float(i);
        car.time = quint32(10 * i);
        datagrams << StandinOutGauge::datagram(car);
    }
    return datagrams;
}

// Every datagram to each distinct target once, unchanged and in order, after
// the packet signal; a target that refuses them is said once, with the reason,
// and disturbs neither the reading nor the other target.
void tst_OutGaugeComm::forwardsEveryDatagramOnce()
{
    QUdpSocket dashboard;
    QVERIFY(dashboard.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const quint16 refusing = freePort();
    OutGaugeComm receiver;
    Seen seen;
    record(receiver, seen);
    const quint16 port = bindAnywhere(receiver);
    QVERIFY(port != 0);
    LinesKept kept;
    QVERIFY(receiver.forwardTo(QHostAddress::LocalHost, refusing));
    QVERIFY(receiver.forwardTo(QHostAddress::LocalHost, dashboard.localPort()));
    QVERIFY(!receiver.forwardTo(QHostAddress::LocalHost, dashboard.localPort()));
    // The pedals first: no datagram reaches the dashboard before its packet signal.
    QList<QByteArray> passedOn;
    bool signalledFirst = true;
    connect(&receiver, &OutGaugeComm::raise_OutGaugePack, this, [&](const OutGaugePack &packet) {
        passedOn += received(dashboard);
        for (const QByteArray &datagram : passedOn)
            signalledFirst = signalledFirst
                && datagram.mid(StandinOutGauge::speedOffset, 4)
                    != QByteArray(reinterpret_cast<const char *>(&packet.Speed), 4);
    });

    const QList<QByteArray> sent = drive(50);
    StandinOutGauge sender(QHostAddress::LocalHost, port);
    for (const QByteArray &datagram : sent) {
        QVERIFY(sender.sendRaw(datagram));
        const int before = int(seen.speeds.size());
        TRY_COMPARE(seen.speeds.size(), before + 1);
    }
    TRY_VERIFY((passedOn += received(dashboard)).size() >= sent.size());
    QCOMPARE(passedOn, sent);
    QVERIFY(signalledFirst);
    QCOMPARE(seen.speeds.size(), sent.size());
    const QStringList refused(
        QStringLiteral("Cannot pass telemetry on to 127.0.0.1:%1: \"the port refused it (nothing listens there)\"")
            .arg(refusing));
#ifdef _WIN32
    // Windows may say nothing to the sender of a datagram nobody takes.
    QVERIFY2(lines.isEmpty() || lines == refused, qPrintable(lines.join('\n')));
#else
    QCOMPARE(lines, refused);
#endif
}

// Inside the packet's signal, where the pedals are seen, the dashboard has
// nothing yet: it waits in vain for a while (a datagram already sent would be
// there in microseconds on loopback); once the signal has returned, it comes.
void tst_OutGaugeComm::passedOnOnlyAfterThePedals()
{
    QUdpSocket dashboard;
    QVERIFY(dashboard.bind(QHostAddress(QHostAddress::LocalHost), 0));
    OutGaugeComm receiver;
    const quint16 port = bindAnywhere(receiver);
    QVERIFY(port != 0);
    QVERIFY(receiver.forwardTo(QHostAddress::LocalHost, dashboard.localPort()));
    int signalled = 0;
    int arrivedEarly = 0;
    connect(&receiver, &OutGaugeComm::raise_OutGaugePack, this, [&] {
        ++signalled;
        if (dashboard.waitForReadyRead(200))
            ++arrivedEarly;
    });

    const QList<QByteArray> sent = drive(3);
    StandinOutGauge sender(QHostAddress::LocalHost, port);
    QList<QByteArray> passedOn;
    for (const QByteArray &datagram : sent) {
        QVERIFY(sender.sendRaw(datagram));
        const int before = signalled;
        TRY_COMPARE(signalled, before + 1);
        TRY_VERIFY((passedOn += received(dashboard)).size() == before + 1);
    }
    QCOMPARE(arrivedEarly, 0);
    QCOMPARE(passedOn, sent);
}

void tst_OutGaugeComm::targetsAtMost16()
{
    OutGaugeComm receiver;
    for (int i = 0; i < OutGaugeForwarder::maximumTargets; ++i)
        QVERIFY(receiver.forwardTo(QHostAddress::LocalHost, quint16(40001 + i)));
    QVERIFY(!receiver.forwardTo(QHostAddress::LocalHost, 40100));
}

// clang-format off
void tst_OutGaugeComm::passedOnComesBack_data()
{
    QTest::addColumn<bool>("throughRelay");
    QTest::newRow("a target that is the telemetry port") << false;
    QTest::newRow("a dashboard that passes it on to the telemetry port") << true;
}
// clang-format on

// What the receiver passed on and gets back is not telemetry: each datagram the
// game sent is handled once, and nothing goes round once the game stops.
void tst_OutGaugeComm::passedOnComesBack()
{
    QFETCH(bool, throughRelay);

    OutGaugeComm receiver;
    Seen seen;
    record(receiver, seen);
    const quint16 port = bindAnywhere(receiver);
    QVERIFY(port != 0);
    QUdpSocket relay;
    QVERIFY(relay.bind(QHostAddress(QHostAddress::LocalHost), 0));
    connect(&relay, &QUdpSocket::readyRead, this, [&] {
        for (const QByteArray &datagram : received(relay))
            relay.writeDatagram(datagram, QHostAddress::LocalHost, port);
    });
    LinesKept kept;
    QVERIFY(receiver.forwardTo(QHostAddress::LocalHost, throughRelay ? relay.localPort() : port));

    const QList<QByteArray> sent = drive(20);
    StandinOutGauge sender(QHostAddress::LocalHost, port);
    for (const QByteArray &datagram : sent)
        QVERIFY(sender.sendRaw(datagram));
    TRY_COMPARE(seen.speeds.size(), sent.size());
    QTest::qWait(300); // whatever still went round would show by now
    QCOMPARE(seen.speeds.size(), sent.size());
    for (int i = 0; i < sent.size(); ++i)
        QCOMPARE(seen.speeds.at(i), float(i + 1));
    QCOMPARE(lines, QStringList("Telemetry passed on came back to the telemetry port: what comes back is not read."));
}

// A target with no route when the receiver starts (the network not up yet):
// said with the reason, tried again, and passed on to once it can be reached.
void tst_OutGaugeComm::targetReachableLater()
{
#ifndef __linux__
    QSKIP("takes a network namespace of its own: Linux");
#else
    // A network of this test's own, whose loopback is down until it is brought up.
    const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    QVERIFY(home >= 0);
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(home);
        QSKIP("needs a network namespace of its own (root, or CAP_SYS_ADMIN): the retry of a target that cannot "
              "be reached at first is left untested");
    }
    struct BackHome
    {
        int fd;
        ~BackHome()
        {
            ::setns(fd, CLONE_NEWNET);
            ::close(fd);
        }
    } backHome{ home };

    {
        OutGaugeComm receiver;
        LinesKept kept;
        QVERIFY(receiver.forwardTo(QHostAddress::LocalHost, 30001));
        QCOMPARE(lines, QStringList("Cannot pass telemetry on to 127.0.0.1:30001: \"no route to that network\""));
        const QByteArray datagram = drive(1).constFirst();
        receiver.processDatagram(datagram.constData(), datagram.size());

        // The loopback comes up, and a dashboard with it.
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq loopback{};
        std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
        QCOMPARE(::ioctl(s, SIOCGIFFLAGS, &loopback), 0);
        loopback.ifr_flags = short(loopback.ifr_flags | IFF_UP);
        QCOMPARE(::ioctl(s, SIOCSIFFLAGS, &loopback), 0);
        ::close(s);
        QUdpSocket dashboard;
        QVERIFY(dashboard.bind(QHostAddress(QHostAddress::LocalHost), 30001));
        const quint16 port = bindAnywhere(receiver);
        QVERIFY(port != 0);
        StandinOutGauge sender(QHostAddress::LocalHost, port);
        QList<QByteArray> passedOn;
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray &d : drive(200)) {
            QVERIFY(sender.sendRaw(d));
            QTest::qWait(10);
            passedOn += received(dashboard);
            if (!passedOn.isEmpty())
                break;
        }
        QVERIFY2(!passedOn.isEmpty(), "nothing passed on once the network was up");
        QVERIFY(clock.elapsed() <= OutGaugeForwarder::retryIntervalMs + 1000);
        QCOMPARE(lines.value(1), QString("Passing telemetry on to 127.0.0.1:30001."));
    }
#endif
}

QTEST_GUILESS_MAIN(tst_OutGaugeComm)
#include "tst_outgaugecomm.moc"
