// SPDX-License-Identifier: GPL-3.0-or-later
// Where the time goes on the hot paths, in isolation. Run with -callgrind for
// instruction counts: bench/bench_hotpaths -callgrind
#include "block/sharedcruiseblock.h"
#include "comm/insimcomm.h"
#include "comm/outgaugecomm.h"
#include "comm/outgaugeforwarder.h"
#include "cruise/cruisecontrol.h"
#include "cruise/oghandler.h"
#include "packets/is_sta.h"
#include "packets/outgaugepack.h"
#include "packets/packettype.h"

#include <QTest>
#include <QUdpSocket>

#include <cstring>
#include <memory>

class bench_HotPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outGaugeFromByteArray();
    void outGaugePacketObject();
    void speedFeedRule();
    void datagramToBlock();
    void passingOn();
    void insimFraming();
    void stateFromByteArray();

private:
    QByteArray datagram;
    alignas(4) unsigned char view[12];
    std::unique_ptr<CruiseControl> cruise;
};

void bench_HotPaths::initTestCase()
{
    datagram = QByteArray(92, '\0');
    datagram.replace(4, 3, "XFG");
    datagram.replace(60, 8, "Fuel 45%");
    const float speed = 22.0f;
    std::memcpy(datagram.data() + 12, &speed, 4);
    cruise = std::make_unique<CruiseControl>(view);
}

void bench_HotPaths::outGaugeFromByteArray()
{
    LFSPackets::OutGaugePack packet(nullptr);
    QBENCHMARK
    {
        packet.fromByteArray(datagram, false);
    }
}

void bench_HotPaths::outGaugePacketObject()
{
    QBENCHMARK
    {
        LFSPackets::OutGaugePack packet(nullptr);
        Q_UNUSED(packet);
    }
}

void bench_HotPaths::speedFeedRule()
{
    OGHandler handler(*cruise);
    LFSPackets::OutGaugePack packet(nullptr);
    packet.fromByteArray(datagram, false);
    QBENCHMARK
    {
        QMetaObject::invokeMethod(
            &handler, "on_OutGaugePack", Qt::DirectConnection, Q_ARG(LFSPackets::OutGaugePack, packet));
    }
}

void bench_HotPaths::datagramToBlock()
{
    // The receiver's handling of one datagram through the signal into the rule.
    LFSComm::OutGaugeComm receiver(nullptr);
    OGHandler handler(*cruise);
    connect(&receiver, &LFSComm::OutGaugeComm::raise_OutGaugePack, &handler, &OGHandler::on_OutGaugePack);
    QBENCHMARK
    {
        receiver.processDatagram(datagram.constData(), datagram.size());
    }
}

void bench_HotPaths::passingOn()
{
    // A datagram on its way to a dashboard: the check that it is not one
    // coming back, then one send. The dashboard's queue fills and the system
    // drops the rest, which costs the sender nothing more.
    QUdpSocket dashboard;
    QVERIFY(dashboard.bind(QHostAddress(QHostAddress::LocalHost), 0));
    LFSComm::OutGaugeForwarder forwarder;
    QVERIFY(forwarder.addTarget(QHostAddress::LocalHost, dashboard.localPort()));
    QByteArray moving = datagram;
    quint32 time = 0;
    QBENCHMARK
    {
        ++time; // the game's clock: every datagram differs
        std::memcpy(moving.data(), &time, 4);
        const LFSComm::OutGaugeForwarder::Fingerprint print
            = LFSComm::OutGaugeForwarder::fingerprint(moving.constData(), moving.size());
        if (!forwarder.passedOnLately(print))
            forwarder.forward(moving.constData(), moving.size(), print);
    }
}

void bench_HotPaths::insimFraming()
{
    LFSComm::InSimComm link;
    QByteArray stream;
    for (int i = 0; i < 100; ++i)
        stream += QByteArray::fromHex("04030100"); // signalled tiny packets
    QBENCHMARK
    {
        link.processIncoming(stream);
    }
}

void bench_HotPaths::stateFromByteArray()
{
    QByteArray state(28, '\0');
    state[0] = 28;
    state[1] = char(LFSPackets::ISP_STA);
    LFSPackets::IS_STA packet(nullptr);
    QBENCHMARK
    {
        packet.fromByteArray(state);
    }
}

QTEST_GUILESS_MAIN(bench_HotPaths)
#include "bench_hotpaths.moc"
