// SPDX-License-Identifier: GPL-3.0-or-later
// The bare Qt receiver: the program's design without the program. One datagram
// per readiness notification, parse the speed and pedals, a 12-byte copy into
// the named shared block.
// Usage: bench-qt-baseline [port] [block name]
#include "block/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "process/namedsharedmemory.h"
#include "process/processsignals.h"

#include <QCoreApplication>
#include <QUdpSocket>

#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const quint16 port = argc > 1 ? quint16(atoi(argv[1])) : LFSComm::outgaugePort;
    NamedSharedMemory block(argc > 2 ? argv[2] : cruiseBlockName, cruiseBlockSize);
    if (!block.createOrOpen())
        return 1;
    volatile quint32 *view = static_cast<volatile quint32 *>(block.map());
    if (!view)
        return 1;

    QUdpSocket socket;
    if (!socket.bind(QHostAddress(QHostAddress::LocalHost), port))
        return 1;
    QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
        const qint64 size = socket.pendingDatagramSize();
        char buffer[96];
        if (size != 92 && size != 96) {
            socket.readDatagram(nullptr, 0);
            return;
        }
        if (socket.readDatagram(buffer, size) != size)
            return;
        quint32 speed, brake, clutch;
        std::memcpy(&speed, buffer + 12, 4);
        std::memcpy(&brake, buffer + 52, 4);
        std::memcpy(&clutch, buffer + 56, 4);
        (void)brake;
        (void)clutch;
        view[0] = speed;
        view[1] = 0;
        view[2] = 0;
    });
    ProcessSignals::install();
    ProcessSignals stop;
    fprintf(stderr, "bound\n");
    return app.exec();
}
