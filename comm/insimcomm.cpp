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
    , dispatcher(*this)
    , socket(new QTcpSocket(this))
    , versionDeadline(new QTimer(this))
{
    versionDeadline->setSingleShot(true);
    versionDeadline->setInterval(handshakeWait);
    connect(versionDeadline, &QTimer::timeout, this, &InSimComm::attemptVersionLate);
    // After the socket's signal has returned, not inside it.
    connect(socket, &QTcpSocket::connected, this, &InSimComm::on_socketConnected, Qt::QueuedConnection);
    connect(socket, &QTcpSocket::readyRead, this, &InSimComm::on_socketReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &InSimComm::on_socketError);
    connect(socket, &QTcpSocket::disconnected, this, &InSimComm::on_socketDisconnected);
}

InSimComm::~InSimComm()
{
    if (isConnected())
        disconnectFromInSim();
    socket->disconnect(this);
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

void InSimComm::setState(State state)
{
    if (state == linkState)
        return;
    linkState = state;
    emit stateChanged(state);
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
    const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, KeepAlive keepAlive)
{
    LFSPackets::IS_VER version(nullptr);
    return connectToInSim(address, port, init, version, keepAlive);
}

qint16 InSimComm::connectToInSim(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init,
    LFSPackets::IS_VER &version, KeepAlive keepAlive)
{
    if (isConnected()) {
        lastErrorText = alreadyConnectedText();
        return NoConnection;
    }
    resetForAttempt();
    setState(State::Connecting);
    waiting = true;
    socket->connectToHost(address, port, QIODevice::ReadWrite);
    qint16 result = NoConnection;
    if (!socket->waitForConnected(connectTimeout))
        lastErrorText = socket->errorString();
    else
        result = handshake(init.toByteArray(), init.ReqI != 0, version);
    waiting = false;
    if (result == Success)
        takeConnection(keepAlive);
    else
        setState(State::Unconnected);
    return result;
}

void InSimComm::startConnecting(
    const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, KeepAlive keepAlive)
{
    if (isConnected()) {
        lastErrorText = alreadyConnectedText();
        emit raise_connectFinished(NoConnection);
        return;
    }
    resetForAttempt();
    // The caller's packet need not outlive this call.
    attempt = { init.toByteArray(), init.ReqI != 0, keepAlive, QByteArray() };
    setState(State::Connecting);
    socket->connectToHost(address, port, QIODevice::ReadWrite);
}

// The background handshake: nothing here waits. The init packet goes out with
// the event loop, and a version reply is read as it comes.
void InSimComm::on_socketConnected()
{
    if (waiting || linkState != State::Connecting || socket->state() != QAbstractSocket::ConnectedState)
        return; // given up, failed or blocking in the meantime, or an attempt before this one
    socket->write(attempt.init);
    if (!attempt.versionWanted)
        return finishAttempt(Success);
    setState(State::AwaitingVersion);
    versionDeadline->start();
    if (socket->bytesAvailable() > 0)
        attemptVersionArrived();
}

void InSimComm::on_socketReadyRead()
{
    if (waiting)
        return;
    if (linkState == State::AwaitingVersion)
        attemptVersionArrived();
    else if (linkState == State::Connected)
        receiveData();
}

void InSimComm::on_socketError(QAbstractSocket::SocketError error)
{
    if (waiting)
        return;
    if (isConnecting()) {
        attemptFailed();
        return;
    }
    if (isConnected()) // not after our own close
        qsocketError(error);
}

void InSimComm::qsocketError(QAbstractSocket::SocketError error)
{
    lastErrorText = socketErrorText(error);
    emit on_commError(SocketError);
    // An error that ended the connection ends it for the link too.
    if (isConnected() && socket->state() != QAbstractSocket::ConnectedState)
        connectionLost();
}

void InSimComm::on_socketDisconnected()
{
    if (!waiting && isConnected())
        connectionLost();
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
    if (linkState != State::AwaitingVersion)
        return;
    lastErrorText = QStringLiteral("Cannot receive IS_VER: Socket operation timed out.");
    endAttempt();
    socket->abort();
    emit raise_connectFinished(NoReply);
}

void InSimComm::attemptFailed()
{
    // Closed before the whole version reply came: as the blocking handshake says.
    if (linkState == State::AwaitingVersion) {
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
    const KeepAlive keepAlive = attempt.keepAlive;
    endAttempt();
    if (result == Success)
        takeConnection(keepAlive);
    emit raise_connectFinished(result);
}

void InSimComm::abortConnecting()
{
    if (!isConnecting())
        return;
    endAttempt();
    socket->abort();
}

// Unconnected first: whatever the socket says while it is let go finds no attempt.
void InSimComm::endAttempt()
{
    attempt = Attempt();
    versionDeadline->stop();
    setState(State::Unconnected);
}

QString InSimComm::alreadyConnectedText() const
{
    return QStringLiteral("Already connected to InSim on %1:%2")
        .arg(socket->peerAddress().toString())
        .arg(socket->peerPort());
}

// What follows the TCP connection of the blocking connect, which waits for
// each step.
qint16 InSimComm::handshake(const QByteArray &init, bool versionWanted, LFSPackets::IS_VER &version)
{
    // Written directly: the link does not count as connected yet.
    socket->write(init);
    if (!socket->waitForBytesWritten(handshakeWait)) {
        lastErrorText = QStringLiteral("Cannot send IS_ISI: ") + socket->errorString();
        return WriteFailed;
    }
    return versionWanted ? receiveVersion(version) : qint16(Success);
}

// From here on the link is connected: it receives, and notices when the
// simulator goes away (socket errors get their text and on_commError(-8) first).
void InSimComm::takeConnection(KeepAlive keepAlive)
{
    dispatcher.setAnswersKeepAlive(keepAlive == KeepAlive::Answer);
    dispatcher.reset();
    simulatorSpoke = false;
    setState(State::Connected);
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
    if (!isConnected())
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
    if (isConnected() && socket->isOpen())
        socket->flush();
}

void InSimComm::disconnectFromInSim()
{
    if (isConnected())
        closeConnection();
}

// The close request, then the socket closed: our own close, and a handshake
// that failed after the connection was made. Our own close is no loss: the
// link is unconnected before the socket says anything.
void InSimComm::closeConnection()
{
    dropConnection();
    const LFSPackets::IS_TINY closeRequest(0, LFSPackets::TINY_CLOSE, nullptr);
    writePacket(closeRequest);
    // Qt writes buffered bytes only from the event loop, which may never run again
    // (tear-down): hand them to the system now so the close request is not lost.
    if (socket->isOpen())
        socket->flush();
    socket->disconnectFromHost();
    socket->close();
}

void InSimComm::connectionLost()
{
    // A connection that ends without an error of its own was closed by the simulator.
    const QAbstractSocket::SocketError error = socket->error();
    lastErrorText = socketErrorText(
        error == QAbstractSocket::UnknownSocketError ? QAbstractSocket::RemoteHostClosedError : error);
    dropConnection();
    socket->abort();
    emit raise_connectionLost();
}

void InSimComm::dropConnection()
{
    dispatcher.reset();
    setState(State::Unconnected);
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

// Whatever the simulator sends confirms that it took the connection: said once.
void InSimComm::receiveData()
{
    if (!isConnected())
        return; // lost before the queued bytes' turn came
    if (!simulatorSpoke) {
        simulatorSpoke = true;
        emit raise_simulatorSpoke();
    }
    processIncoming(socket->readAll());
}

} // namespace LFSComm
