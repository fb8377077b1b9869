// SPDX-License-Identifier: GPL-3.0-or-later
#include "insimcomm.h"

#include "packets/packettype.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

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
    connect(socket, &QTcpSocket::errorOccurred, this, &InSimComm::qsocketError);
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

void InSimComm::setError(Error error, const QString &text)
{
    lastErrorKind = error;
    lastErrorText = text;
    emit raise_errorOccurred(error);
}

void InSimComm::setState(State state)
{
    if (state == linkState)
        return;
    linkState = state;
    emit raise_stateChanged(state);
}

bool InSimComm::connectToInSim(
    const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, KeepAlive keepAlive)
{
    LFSPackets::IS_VER version(nullptr);
    return connectToInSim(address, port, init, version, keepAlive);
}

// The background connect, waited for: one piece of code connects and reads
// the version reply, whichever way the caller wants it.
bool InSimComm::connectToInSim(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init,
    LFSPackets::IS_VER &version, KeepAlive keepAlive)
{
    QEventLoop wait;
    std::optional<bool> connected;
    const QMetaObject::Connection finished = connect(this, &InSimComm::raise_connectFinished, &wait, [&](bool made) {
        connected = made;
        wait.quit();
    });
    QTimer tcpDeadline;
    tcpDeadline.setSingleShot(true);
    connect(&tcpDeadline, &QTimer::timeout, &wait, [&] {
        if (linkState != State::Connecting)
            return; // connected in time: the handshake's own deadlines hold
        abortConnecting();
        setError(Error::ConnectionError, socketErrorText(QAbstractSocket::SocketTimeoutError));
        connected = false;
        wait.quit();
    });
    begin(address, port, init, keepAlive, &version);
    if (connectTimeout >= 0)
        tcpDeadline.start(connectTimeout);
    // An attempt may also be over before begin() returns.
    if (!connected && isConnecting())
        wait.exec();
    disconnect(finished);
    if (!connected) { // the application was told to exit: every event loop ends
        abortConnecting();
        setError(Error::ConnectionError, QStringLiteral("Connecting was given up."));
        return false;
    }
    return *connected;
}

void InSimComm::startConnecting(
    const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, KeepAlive keepAlive)
{
    begin(address, port, init, keepAlive, nullptr);
}

void InSimComm::begin(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, KeepAlive keepAlive,
    LFSPackets::IS_VER *version)
{
    if (isConnected()) {
        setError(Error::ConnectionError, alreadyConnectedText());
        emit raise_connectFinished(false);
        return;
    }
    abortConnecting();
    // A socket left connected by a failed handshake would not report being connected again.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    // The caller's packet need not outlive this call.
    attempt = { init.toByteArray(), init.ReqI != 0, keepAlive, QByteArray(), version };
    setState(State::Connecting);
    socket->connectToHost(address, port, QIODevice::ReadWrite);
}

// The background handshake: nothing here waits. The init packet goes out with
// the event loop, and a version reply is read as it comes.
void InSimComm::on_socketConnected()
{
    if (linkState != State::Connecting || socket->state() != QAbstractSocket::ConnectedState)
        return; // given up or failed in the meantime, or an attempt before this one
    socket->write(attempt.init);
    if (!attempt.versionWanted)
        return finishAttempt(true);
    setState(State::AwaitingVersion);
    versionDeadline->start();
    if (socket->bytesAvailable() > 0)
        attemptVersionArrived();
}

void InSimComm::on_socketReadyRead()
{
    if (linkState == State::AwaitingVersion)
        attemptVersionArrived();
    else if (linkState == State::Connected)
        receiveData();
}

void InSimComm::qsocketError(QAbstractSocket::SocketError error)
{
    if (isConnecting()) {
        attemptFailed();
        return;
    }
    if (!isConnected()) // after our own close
        return;
    setError(Error::SocketError, socketErrorText(error));
    socketErrorSaid = true;
    // An error that ended the connection ends it for the link too.
    if (isConnected() && socket->state() != QAbstractSocket::ConnectedState)
        connectionLost();
}

void InSimComm::on_socketDisconnected()
{
    if (isConnected())
        connectionLost();
}

void InSimComm::attemptVersionArrived()
{
    // Exactly 20 bytes; anything behind them is left for the receive path.
    attempt.version += socket->read(versionSize - attempt.version.size());
    if (attempt.version.size() < versionSize)
        return;
    finishAttempt(checkVersion(attempt.version, attempt.versionOut));
}

void InSimComm::attemptVersionLate()
{
    if (linkState != State::AwaitingVersion)
        return;
    failAttempt(Error::TimeoutError, QStringLiteral("Cannot receive IS_VER: Socket operation timed out."));
}

void InSimComm::attemptFailed()
{
    // Closed before the whole version reply came: a reply cut short.
    if (linkState == State::AwaitingVersion)
        return finishAttempt(checkVersion(attempt.version, attempt.versionOut));
    failAttempt(Error::ConnectionError, socket->errorString());
}

void InSimComm::failAttempt(Error error, const QString &text)
{
    setError(error, text);
    endAttempt();
    socket->abort();
    emit raise_connectFinished(false);
}

void InSimComm::finishAttempt(bool connected)
{
    const KeepAlive keepAlive = attempt.keepAlive;
    endAttempt();
    if (connected)
        takeConnection(keepAlive);
    emit raise_connectFinished(connected);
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

// From here on the link is connected: it receives, and notices when the
// simulator goes away (socket errors get their text and raise_errorOccurred() first).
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

bool InSimComm::checkVersion(const QByteArray &reply, LFSPackets::IS_VER *version)
{
    if (reply.size() == versionSize && quint8(reply.at(0)) == versionSize
        && quint8(reply.at(1)) == LFSPackets::ISP_VER) {
        if (version)
            version->fromByteArray(reply);
        return true;
    }
    // The error is set afterwards: a close request that cannot be written must
    // not hide why the handshake failed.
    closeConnection();
    setError(Error::ProtocolError, QStringLiteral("Received invalid IS_VER packet."));
    return false;
}

bool InSimComm::sendPacket(LFSPackets::OutPacket &packet)
{
    return isConnected() && writePacket(packet);
}

bool InSimComm::writePacket(const LFSPackets::OutPacket &packet)
{
    // Once the simulator has gone the socket is closed; say so instead of
    // letting Qt warn about a write to a closed device.
    if (!socket->isWritable() || socket->write(packet.toByteArray()) == -1) {
        setError(Error::WriteError, socket->errorString());
        return false;
    }
    return true;
}

bool InSimComm::sendPacket(LFSPackets::OutPacket *packet)
{
    return sendPacket(*packet);
}

void InSimComm::flush()
{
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
    // A connection that ends without an error of its own was closed by the
    // simulator; one whose error ended it has said so.
    const QAbstractSocket::SocketError error = socket->error();
    if (!socketErrorSaid)
        setError(Error::SocketError,
            socketErrorText(
                error == QAbstractSocket::UnknownSocketError ? QAbstractSocket::RemoteHostClosedError : error));
    dropConnection();
    socket->abort();
    emit raise_connectionLost();
}

void InSimComm::dropConnection()
{
    socketErrorSaid = false;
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
