#include "insimcomm.h"

#include <QMutexLocker>
#include <QTcpSocket>

namespace LFSComm {

namespace {
constexpr int handshakeWait = 5000; // ms, per wait of the handshake
constexpr int versionSize = 20;
constexpr quint8 typeVersion = 2;
} // namespace

InSimComm::InSimComm(QObject *parent)
    : QObject(parent)
    , socket(new QTcpSocket(this))
{
}

InSimComm::~InSimComm()
{
    if (connected)
        disconnectFromInSim();
    delete socket;
}

void InSimComm::setConnectTimeout(int milliseconds)
{
    connectTimeout = milliseconds;
}

QString InSimComm::lastError() const
{
    return lastErrorText;
}

qint16 InSimComm::connectToInSim(
    const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, bool autoKeepAlive)
{
    LFSPackets::IS_VER version(nullptr);
    return connectToInSim(address, port, init, version, autoKeepAlive);
}

qint16 InSimComm::connectToInSim(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init,
    LFSPackets::IS_VER &version, bool autoKeepAlive)
{
    if (connected) {
        lastErrorText = QStringLiteral("Already connected to InSim on %1:%2")
                            .arg(socket->peerAddress().toString())
                            .arg(socket->peerPort());
        return -2;
    }

    socket->connectToHost(address, port, QIODevice::ReadWrite);
    if (!socket->waitForConnected(connectTimeout)) {
        lastErrorText = socket->errorString();
        return -2;
    }

    // Written directly: the link does not count as connected yet.
    socket->write(init.toByteArray());
    if (!socket->waitForBytesWritten(handshakeWait)) {
        lastErrorText = QStringLiteral("Cannot send IS_ISI: ") + socket->errorString();
        return -6;
    }

    if (init.ReqI != 0) {
        const qint16 result = receiveVersion(version);
        if (result != 0)
            return result;
    }

    this->autoKeepAlive = autoKeepAlive;
    connected = true;
    pending.clear();
    connect(socket, &QTcpSocket::readyRead, this, &InSimComm::receiveData);
    // Bytes that came in during the handshake announced themselves while nobody
    // listened; hand them to the receive path once the event loop runs.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &InSimComm::receiveData, Qt::QueuedConnection);
    return 0;
}

qint16 InSimComm::receiveVersion(LFSPackets::IS_VER &version)
{
    if (!socket->waitForReadyRead(handshakeWait)) {
        lastErrorText = QStringLiteral("Cannot receive IS_VER: ") + socket->errorString();
        return -7;
    }

    // Exactly 20 bytes; anything behind them is left for the receive path.
    QByteArray reply;
    while (reply.size() < versionSize) {
        if (socket->bytesAvailable() == 0 && !socket->waitForReadyRead(handshakeWait))
            break;
        const QByteArray piece = socket->read(versionSize - reply.size());
        if (piece.isEmpty() && socket->bytesAvailable() == 0 && socket->state() != QAbstractSocket::ConnectedState)
            break;
        reply += piece;
    }

    if (reply.size() == versionSize && quint8(reply.at(0)) == versionSize && quint8(reply.at(1)) == typeVersion) {
        version.fromByteArray(reply);
        return 0;
    }

    // Let disconnectFromInSim send the close request and close the socket. The
    // text is set afterwards: a close request that cannot be written must not
    // hide why the handshake failed.
    connected = true;
    disconnectFromInSim();
    lastErrorText = QStringLiteral("Received invalid IS_VER packet.");
    return -3;
}

qint64 InSimComm::sendPacket(LFSPackets::OutPacket &packet)
{
    if (!connected)
        return -5;

    QMutexLocker lock(&sendMutex);
    // Once the simulator has gone the socket is closed; say so instead of
    // letting Qt warn about a write to a closed device.
    if (!socket->isWritable()) {
        lastErrorText = socket->errorString();
        return -6;
    }
    const qint64 written = socket->write(packet.toByteArray());
    if (written == -1) {
        lastErrorText = socket->errorString();
        return -6;
    }
    return written;
}

qint64 InSimComm::sendPacket(LFSPackets::OutPacket *packet)
{
    return sendPacket(*packet);
}

void InSimComm::disconnectFromInSim()
{
    if (!connected)
        return;

    disconnect(socket, &QTcpSocket::readyRead, this, &InSimComm::receiveData);
    LFSPackets::IS_TINY closeRequest(0, 2, nullptr);
    sendPacket(closeRequest);
    // Qt writes buffered bytes only from the event loop, which may never run again
    // (tear-down): hand them to the system now so the close request is not lost.
    if (socket->isOpen())
        socket->flush();
    socket->disconnectFromHost();
    socket->close();

    connected = false;
    pending.clear();
    ++streamGeneration;
}

bool InSimComm::registerButton(LFSPackets::IS_BTN *button)
{
    constexpr quint8 clickable = 8;
    if (!(button->BStyle & clickable))
        return false;
    buttons.insert(button->ClickID, button);
    return true;
}

bool InSimComm::unregisterButton(quint8 clickId)
{
    return buttons.remove(clickId) > 0;
}

bool InSimComm::unregisterButton(LFSPackets::IS_BTN *button)
{
    return unregisterButton(button->ClickID);
}

LFSPackets::IS_BTN *InSimComm::buttonFor(quint8 clickId) const
{
    return buttons.value(clickId, nullptr);
}

void InSimComm::qsocketError(QAbstractSocket::SocketError error)
{
    static const QString remoteClosed = QStringLiteral("Remote host has unexpectedly closed connection.");
    static const QString timedOut = QStringLiteral("Socket operation timed out.");
    static const QString datagramTooLarge = QStringLiteral("Datagram size exceeded OS'es limit.");
    static const QString networkError = QStringLiteral("A network error has occured. Check your connection.");

    switch (error) {
    case QAbstractSocket::RemoteHostClosedError: lastErrorText = remoteClosed; break;
    case QAbstractSocket::SocketTimeoutError: lastErrorText = timedOut; break;
    case QAbstractSocket::DatagramTooLargeError: lastErrorText = datagramTooLarge; break;
    case QAbstractSocket::NetworkError: lastErrorText = networkError; break;
    default: lastErrorText = QStringLiteral("An unspecified socket error occured: %1").arg(int(error)); break;
    }
    emit on_commError(-8);
}

void InSimComm::receiveData()
{
    processIncoming(socket->readAll());
}

void InSimComm::processIncoming(const QByteArray &bytes)
{
    pending.append(bytes);
    QByteArray stream;
    stream.swap(pending);
    const quint32 generation = streamGeneration;

    int pos = 0;
    while (pos < stream.size() && generation == streamGeneration) {
        const quint8 size = quint8(stream.at(pos));
        if (size % 4 != 0) {
            // Not a size at all: skip this byte, and wait for the next delivery
            // before reading the one behind it as a size.
            ++pos;
            emit on_commError(-3);
            break;
        }
        if (size == 0) {
            ++pos;
            emit on_commError(-3);
            continue;
        }
        if (stream.size() - pos < size)
            break; // incomplete: dispatched once the rest has come
        const int start = pos;
        pos += size;
        dispatch(QByteArray::fromRawData(stream.constData() + start, size));
    }

    // A listener that closed the connection dropped the stream with it.
    if (generation != streamGeneration)
        return;
    if (pos < stream.size())
        pending = stream.mid(pos) + pending;
}

void InSimComm::dispatch(const QByteArray &packet)
{
    switch (quint8(packet.at(1))) {
    case 0: emit on_commError(-3); break;
    case 3: {
        LFSPackets::IS_TINY tiny(packet, nullptr);
        if (autoKeepAlive && tiny.SubT == 0)
            sendPacket(tiny); // the keep-alive answer is the packet itself
        else
            emit raise_IS_TINY(tiny);
        break;
    }
    case 4: {
        LFSPackets::IS_SMALL small(packet, nullptr);
        emit raise_IS_SMALL(small);
        break;
    }
    case 5: {
        LFSPackets::IS_STA state(packet, nullptr);
        emit raise_IS_STA(state);
        break;
    }
    case 11: {
        LFSPackets::IS_MSO message(packet, nullptr);
        emit raise_IS_MSO(message);
        break;
    }
    case 46: {
        LFSPackets::IS_BTC click(packet, nullptr);
        // Clicks go to their button only; one for no registered button is dropped.
        if (LFSPackets::IS_BTN *button = buttonFor(click.ClickID))
            emit button->raise_clicked(click);
        break;
    }
    default: emit on_commError(-9); break;
    }
}

} // namespace LFSComm
