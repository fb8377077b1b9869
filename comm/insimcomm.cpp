#include "insimcomm.h"

#include "packets/packettype.h"

#include <QMutexLocker>
#include <QTcpSocket>
#include <QTimer>

namespace LFSComm {

namespace {
constexpr int handshakeWait = 5000; // ms, per wait of the handshake
constexpr int versionSize = 20;
} // namespace

InSimComm::InSimComm(QObject *parent)
    : QObject(parent)
    , socket(new QTcpSocket(this))
    , versionDeadline(new QTimer(this))
{
    versionDeadline->setSingleShot(true);
    versionDeadline->setInterval(handshakeWait);
    connect(versionDeadline, &QTimer::timeout, this, &InSimComm::attemptVersionLate);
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

// How both ways of connecting start: no attempt under way, and no socket left
// connected by a failed handshake (it would not report being connected again).
void InSimComm::resetForAttempt()
{
    abortConnecting();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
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
        lastErrorText = alreadyConnectedText();
        return NoConnection;
    }
    resetForAttempt();
    socket->connectToHost(address, port, QIODevice::ReadWrite);
    if (!socket->waitForConnected(connectTimeout)) {
        lastErrorText = socket->errorString();
        return NoConnection;
    }
    return handshake(init.toByteArray(), init.ReqI != 0, version, autoKeepAlive);
}

void InSimComm::startConnecting(
    const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, bool autoKeepAlive)
{
    if (connected) {
        lastErrorText = alreadyConnectedText();
        emit raise_connectFinished(NoConnection);
        return;
    }
    resetForAttempt();
    // The caller's packet need not outlive this call.
    attempt = { true, init.toByteArray(), init.ReqI != 0, autoKeepAlive, false, QByteArray() };
    // After the socket's signal has returned, not inside it.
    connect(socket, &QTcpSocket::connected, this, &InSimComm::attemptConnected, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::errorOccurred, this, &InSimComm::attemptFailed);
    socket->connectToHost(address, port, QIODevice::ReadWrite);
}

// The background handshake: nothing here waits. The init packet goes out with
// the event loop, and a version reply is read as it comes.
void InSimComm::attemptConnected()
{
    if (!attempt.running || socket->state() != QAbstractSocket::ConnectedState)
        return; // given up, or failed, in the meantime
    socket->write(attempt.init);
    if (!attempt.versionWanted)
        return finishAttempt(Success);
    attempt.awaitingVersion = true;
    connect(socket, &QTcpSocket::readyRead, this, &InSimComm::attemptVersionArrived);
    versionDeadline->start();
    if (socket->bytesAvailable() > 0)
        attemptVersionArrived();
}

void InSimComm::attemptVersionArrived()
{
    // Exactly 20 bytes; anything behind them is left for the receive path.
    attempt.version += socket->read(versionSize - attempt.version.size());
    if (attempt.version.size() < versionSize)
        return;
    LFSPackets::IS_VER version(nullptr);
    finishAttempt(checkVersion(attempt.version, version));
}

void InSimComm::attemptVersionLate()
{
    if (!attempt.running)
        return;
    lastErrorText = QStringLiteral("Cannot receive IS_VER: Socket operation timed out.");
    endAttempt();
    socket->abort();
    emit raise_connectFinished(NoReply);
}

void InSimComm::attemptFailed()
{
    if (!attempt.running)
        return;
    // Closed before the whole version reply came: as the blocking handshake says.
    if (attempt.awaitingVersion) {
        LFSPackets::IS_VER version(nullptr);
        return finishAttempt(checkVersion(attempt.version, version));
    }
    lastErrorText = socket->errorString();
    endAttempt();
    socket->abort();
    emit raise_connectFinished(NoConnection);
}

void InSimComm::finishAttempt(qint16 result)
{
    const bool autoKeepAlive = attempt.autoKeepAlive;
    endAttempt();
    if (result == Success)
        takeConnection(autoKeepAlive);
    emit raise_connectFinished(result);
}

void InSimComm::abortConnecting()
{
    if (!attempt.running)
        return;
    endAttempt();
    socket->abort();
}

void InSimComm::endAttempt()
{
    attempt = Attempt();
    versionDeadline->stop();
    disconnect(socket, &QTcpSocket::connected, this, &InSimComm::attemptConnected);
    disconnect(socket, &QTcpSocket::errorOccurred, this, &InSimComm::attemptFailed);
    disconnect(socket, &QTcpSocket::readyRead, this, &InSimComm::attemptVersionArrived);
}

QString InSimComm::alreadyConnectedText() const
{
    return QStringLiteral("Already connected to InSim on %1:%2")
        .arg(socket->peerAddress().toString())
        .arg(socket->peerPort());
}

// What follows the TCP connection of the blocking connect, which waits for
// each step.
qint16 InSimComm::handshake(const QByteArray &init, bool versionWanted, LFSPackets::IS_VER &version, bool autoKeepAlive)
{
    // Written directly: the link does not count as connected yet.
    socket->write(init);
    if (!socket->waitForBytesWritten(handshakeWait)) {
        lastErrorText = QStringLiteral("Cannot send IS_ISI: ") + socket->errorString();
        return WriteFailed;
    }

    if (versionWanted) {
        const qint16 result = receiveVersion(version);
        if (result != Success)
            return result;
    }
    takeConnection(autoKeepAlive);
    return Success;
}

// From here on the link is connected: it receives, and notices when the
// simulator goes away.
void InSimComm::takeConnection(bool autoKeepAlive)
{
    this->autoKeepAlive = autoKeepAlive;
    connected = true;
    pending.clear();
    connect(socket, &QTcpSocket::readyRead, this, &InSimComm::receiveData);
    // The simulator may go away at any time; the link then stops claiming to be
    // connected (socket errors get their text and on_commError(-8) first).
    connect(socket, &QTcpSocket::errorOccurred, this, &InSimComm::qsocketError);
    connect(socket, &QTcpSocket::disconnected, this, &InSimComm::connectionLost);
    // Bytes that came in during the handshake announced themselves while nobody
    // listened; hand them to the receive path once the event loop runs.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &InSimComm::receiveData, Qt::QueuedConnection);
}

qint16 InSimComm::receiveVersion(LFSPackets::IS_VER &version)
{
    if (!socket->waitForReadyRead(handshakeWait)) {
        lastErrorText = QStringLiteral("Cannot receive IS_VER: ") + socket->errorString();
        return NoReply;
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
    return checkVersion(reply, version);
}

qint16 InSimComm::checkVersion(const QByteArray &reply, LFSPackets::IS_VER &version)
{
    if (reply.size() == versionSize && quint8(reply.at(0)) == versionSize
        && quint8(reply.at(1)) == LFSPackets::ISP_VER) {
        version.fromByteArray(reply);
        return Success;
    }
    // The text is set afterwards: a close request that cannot be written must
    // not hide why the handshake failed.
    closeConnection();
    lastErrorText = QStringLiteral("Received invalid IS_VER packet.");
    return MalformedData;
}

qint64 InSimComm::sendPacket(LFSPackets::OutPacket &packet)
{
    if (!connected)
        return NotConnected;
    return writePacket(packet);
}

qint64 InSimComm::writePacket(const LFSPackets::OutPacket &packet)
{
    QMutexLocker lock(&sendMutex);
    // Once the simulator has gone the socket is closed; say so instead of
    // letting Qt warn about a write to a closed device.
    if (!socket->isWritable()) {
        lastErrorText = socket->errorString();
        return WriteFailed;
    }
    const qint64 written = socket->write(packet.toByteArray());
    if (written == -1) {
        lastErrorText = socket->errorString();
        return WriteFailed;
    }
    return written;
}

qint64 InSimComm::sendPacket(LFSPackets::OutPacket *packet)
{
    return sendPacket(*packet);
}

void InSimComm::flush()
{
    QMutexLocker lock(&sendMutex);
    if (connected && socket->isOpen())
        socket->flush();
}

void InSimComm::disconnectFromInSim()
{
    if (connected)
        closeConnection();
}

// The close request, then the socket closed: our own close, and a handshake
// that failed after the connection was made.
void InSimComm::closeConnection()
{
    // Our own close is no loss: nothing of the socket reaches the link any more.
    socket->disconnect(this);
    const LFSPackets::IS_TINY closeRequest(0, LFSPackets::TINY_CLOSE, nullptr);
    writePacket(closeRequest);
    // Qt writes buffered bytes only from the event loop, which may never run again
    // (tear-down): hand them to the system now so the close request is not lost.
    if (socket->isOpen())
        socket->flush();
    socket->disconnectFromHost();
    socket->close();
    dropConnection();
}

void InSimComm::connectionLost()
{
    if (!connected)
        return;
    socket->disconnect(this);
    // A connection that ends without an error of its own was closed by the simulator.
    const QAbstractSocket::SocketError error = socket->error();
    lastErrorText = socketErrorText(
        error == QAbstractSocket::UnknownSocketError ? QAbstractSocket::RemoteHostClosedError : error);
    socket->abort();
    dropConnection();
    emit raise_connectionLost();
}

void InSimComm::dropConnection()
{
    connected = false;
    pending.clear();
    ++streamGeneration;
}

bool InSimComm::registerButton(LFSPackets::IS_BTN *button)
{
    // The simulator reports clicks only on clickable buttons.
    if (!(button->BStyle & LFSPackets::ISB_CLICK))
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
    lastErrorText = socketErrorText(error);
    emit on_commError(SocketError);
    // An error that ended the connection ends it for the link too.
    if (connected && socket->state() != QAbstractSocket::ConnectedState)
        connectionLost();
}

QString InSimComm::socketErrorText(QAbstractSocket::SocketError error)
{
    static const QString remoteClosed = QStringLiteral("Remote host has unexpectedly closed connection.");
    static const QString timedOut = QStringLiteral("Socket operation timed out.");
    static const QString datagramTooLarge = QStringLiteral("Datagram size exceeded OS'es limit.");
    static const QString networkError = QStringLiteral("A network error has occured. Check your connection.");

    switch (error) {
    case QAbstractSocket::RemoteHostClosedError: return remoteClosed;
    case QAbstractSocket::SocketTimeoutError: return timedOut;
    case QAbstractSocket::DatagramTooLargeError: return datagramTooLarge;
    case QAbstractSocket::NetworkError: return networkError;
    default: return QStringLiteral("An unspecified socket error occured: %1").arg(int(error));
    }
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
        if (size == 0 || size % 4 != 0) {
            // Not a size at all: skip this byte and read the next one as a size,
            // now, so that a packet already here is not left waiting.
            ++pos;
            emit on_commError(MalformedData);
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
    // A listener that ran the event loop may have queued newer bytes in pending
    // meanwhile: the rest of this stream is older and goes first.
    if (pos < stream.size())
        pending = stream.mid(pos) + pending;
}

void InSimComm::dispatch(const QByteArray &packet)
{
    using namespace LFSPackets;
    switch (quint8(packet.at(1))) {
    case ISP_NONE: emit on_commError(MalformedData); break;
    case ISP_TINY: dispatchTiny(packet); break;
    case ISP_SMALL: emitPacket(packet, &InSimComm::raise_IS_SMALL); break;
    case ISP_STA: emitPacket(packet, &InSimComm::raise_IS_STA); break;
    case ISP_MSO: emitPacket(packet, &InSimComm::raise_IS_MSO); break;
    case ISP_BFN: emitPacket(packet, &InSimComm::raise_IS_BFN); break;
    case ISP_NPL: emitPacket(packet, &InSimComm::raise_IS_NPL); break;
    case ISP_PLP: emitPacket(packet, &InSimComm::raise_IS_PLP); break;
    case ISP_PLL: emitPacket(packet, &InSimComm::raise_IS_PLL); break;
    case ISP_TOC: emitPacket(packet, &InSimComm::raise_IS_TOC); break;
    case ISP_BTC: {
        const IS_BTC click(packet, nullptr);
        // Clicks go to their button only; one for no registered button is dropped.
        if (IS_BTN *button = buttonFor(click.ClickID))
            emit button->raise_clicked(click);
        break;
    }
    default: emit on_commError(UnhandledType); break;
    }
}

void InSimComm::dispatchTiny(const QByteArray &packet)
{
    const LFSPackets::IS_TINY tiny(packet, nullptr);
    if (!autoKeepAlive || tiny.SubT != LFSPackets::TINY_NONE) {
        emit raise_IS_TINY(tiny);
        return;
    }
    // The keep-alive comes back as it came, but always as a well-formed 4-byte
    // packet: a size byte that disagrees with the length would break the
    // simulator's framing.
    LFSPackets::IS_TINY answer(tiny.ReqI, tiny.SubT, nullptr);
    sendPacket(answer);
}

// Builds the packet on the stack, lends it to the listeners, and lets it go.
template<typename Packet> void InSimComm::emitPacket(const QByteArray &bytes, void (InSimComm::*signal)(const Packet &))
{
    const Packet packet(bytes, nullptr);
    emit(this->*signal)(packet);
}

} // namespace LFSComm
