// SPDX-License-Identifier: GPL-3.0-or-later
#include "outgaugecomm.h"

#include "comm/simulatorendpoints.h"

#include <QDebug>
#include <QUdpSocket>

namespace LFSComm {

namespace {
constexpr qint64 plainSize = 92;
constexpr qint64 sizeWithId = 96;
const QString droppedDatagram = QStringLiteral("Dropped a datagram that is no OutGauge packet (92 or 96 bytes).");

bool accepted(qint64 size)
{
    return size == plainSize || size == sizeWithId;
}
} // namespace

OutGaugeComm::OutGaugeComm(QObject *parent)
    : QObject(parent)
    , socket(new QUdpSocket(this))
{
}

OutGaugeComm::~OutGaugeComm()
{
    if (bound)
        socket->close();
    delete socket;
    qDebug() << "OgComm disposed";
}

bool OutGaugeComm::forwardTo(const QHostAddress &address, quint16 port)
{
    return forwarder.addTarget(address, port);
}

bool OutGaugeComm::cameBack(OutGaugeForwarder::Fingerprint print)
{
    if (!forwarder.passedOnLately(print))
        return false;
    if (!cameBackSaid) {
        cameBackSaid = true;
        qDebug() << "Telemetry passed on came back to the telemetry port: what comes back is not read.";
    }
    return true;
}

void OutGaugeComm::setError(Error error, const QString &text)
{
    lastErrorKind = error;
    lastErrorText = text; // shared, not copied: nothing allocated per datagram
    emit raise_errorOccurred(error);
}

bool OutGaugeComm::bind(const QHostAddress &address, quint16 port)
{
    // Not shared: with the platform's default, a second program could bind the
    // same port beside this one (on Windows it may, by default) and take the
    // datagrams, leaving the pedals unwatched.
    if (!socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
        setError(Error::ConnectionError, socket->errorString());
        socket->abort(); // ready for another try
        return false;
    }
    connect(socket, &QUdpSocket::readyRead, this, &OutGaugeComm::receiveData);
    bound = true;
    return true;
}

quint16 OutGaugeComm::localPort() const
{
    return bound ? socket->localPort() : quint16(0);
}

void OutGaugeComm::receiveData()
{
    // One datagram per notification; the socket notifies again while more are queued.
    const qint64 size = socket->pendingDatagramSize();
    if (!accepted(size)) {
        // A zero-length read still takes the datagram off the queue.
        socket->readDatagram(nullptr, 0);
        setError(Error::ProtocolError, droppedDatagram);
        return;
    }

    char buffer[sizeWithId];
    if (socket->readDatagram(buffer, size) != size) {
        setError(Error::ProtocolError, droppedDatagram);
        return;
    }
    if (forwarder.isEmpty()) {
        processDatagram(buffer, size);
        return;
    }
    // What Tachyline sent itself shows nothing of the game: read again, it
    // would keep an engaged cruise alive after the game has stopped.
    const OutGaugeForwarder::Fingerprint print = OutGaugeForwarder::fingerprint(buffer, size);
    if (cameBack(print))
        return;
    // The pedals first: a dashboard can wait for the one send it costs.
    processDatagram(buffer, size);
    forwarder.forward(buffer, size, print);
}

void OutGaugeComm::readQueued()
{
    while (bound && socket->hasPendingDatagrams())
        receiveData();
}

void OutGaugeComm::processDatagram(const char *data, qint64 size)
{
    if (!accepted(size)) {
        setError(Error::ProtocolError, droppedDatagram);
        return;
    }
    LFSPackets::OutGaugePack packet(nullptr);
    packet.fromByteArray(QByteArray::fromRawData(data, int(size)), size == sizeWithId);
    emit raise_OutGaugePack(packet);
}

} // namespace LFSComm
