// SPDX-License-Identifier: GPL-3.0-or-later
#include "blaster.h"

#include "block/cruiseblockreader.h"
#include "comm/simulatorendpoints.h"
#include "standinoutgauge.h"

#include <QFile>

#include <arpa/inet.h>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Blaster::Blaster()
    : reader(std::make_unique<CruiseBlockReader>())
{
    // As the stand-in builds them; only the speed changes from one to the next.
    const QByteArray bytes = StandinOutGauge::datagram(StandinOutGauge::Car());
    static_assert(sizeof datagram == 92, "a datagram without its ID");
    std::memcpy(datagram, bytes.constData(), sizeof datagram);
    socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(LFSComm::outgaugePort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connected, so that each datagram is a plain send(); a failure shows as
    // datagrams that never arrive.
    [[maybe_unused]] const int connected = ::connect(socketFd, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

Blaster::~Blaster()
{
    ::close(socketFd);
}

void Blaster::send(float speed)
{
    std::memcpy(datagram + StandinOutGauge::speedOffset, &speed, 4); // little-endian, as on x86
    [[maybe_unused]] ssize_t n = ::send(socketFd, datagram, sizeof datagram, 0);
}

qint64 Blaster::nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Blaster::sleepUntilNs(qint64 deadline)
{
    // Sleep most of the way, spin the rest: even pacing without burning a core.
    const qint64 spinNs = 150000;
    qint64 now = nowNs();
    if (deadline - now > spinNs) {
        const qint64 sleepNs = deadline - now - spinNs;
        timespec ts{ time_t(sleepNs / 1000000000), long(sleepNs % 1000000000) };
        nanosleep(&ts, nullptr);
    }
    while (nowNs() < deadline) { }
}

void Blaster::blast(int count, int rate)
{
    const qint64 start = nowNs();
    for (int i = 1; i <= count; ++i) {
        if (rate > 0) {
            const qint64 due = start + qint64(i - 1) * 1000000000 / rate;
            while (nowNs() < due) { }
        }
        send(float(i));
    }
}

float Blaster::blockSpeed()
{
    if (!reader->attach())
        return -1000.0f;
    return reader->read().currentSpeed;
}

qint64 Blaster::receiveErrors()
{
    QFile snmp("/proc/net/snmp");
    if (!snmp.open(QIODevice::ReadOnly))
        return -1;
    QList<QByteArray> names;
    for (const QByteArray &line : snmp.readAll().split('\n')) {
        if (!line.startsWith("Udp:"))
            continue;
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (names.isEmpty()) {
            names = fields;
            continue;
        }
        const int at = int(names.indexOf("RcvbufErrors"));
        return at < 0 ? -1 : fields.value(at).toLongLong();
    }
    return -1;
}
