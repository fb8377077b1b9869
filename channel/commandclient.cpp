// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandclient.h"

#include "channel/channeladdress.h"

#include <QLocalSocket>

CommandClient::CommandClient(const QProcessEnvironment &environment, QObject *parent)
    : QObject(parent)
    , environment(environment)
    , socket(new QLocalSocket(this))
{
    retry.setInterval(retryMs);
    connect(&retry, &QTimer::timeout, this, &CommandClient::tryConnect);
    connect(socket, &QLocalSocket::connected, this, [this] {
        retry.stop();
        wasConnected = true;
        emit raise_connected();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this] {
        if (wasConnected)
            emit raise_disconnected();
        wasConnected = false;
        retry.start();
    });
    connect(socket, &QLocalSocket::readyRead, this, &CommandClient::receiveData);
}

CommandClient::~CommandClient() = default;

QString CommandClient::address(QString *why) const
{
    return ChannelAddress::forThisUser(environment, false, why);
}

// The retry runs while not connected; each of its ticks tries once more.
void CommandClient::start()
{
    retry.start();
    tryConnect();
}

void CommandClient::tryConnect()
{
    if (socket->state() != QLocalSocket::UnconnectedState)
        return;
    QString why;
    const QString name = address(&why);
    if (!name.isEmpty())
        socket->connectToServer(name);
}

bool CommandClient::isConnected() const
{
    return socket->state() == QLocalSocket::ConnectedState;
}

bool CommandClient::send(const QString &command)
{
    if (!isConnected())
        return false;
    socket->write(command.toUtf8() + '\n');
    socket->flush();
    return true;
}

void CommandClient::receiveData()
{
    while (socket->canReadLine()) {
        QString text;
        bool refused = false;
        if (parse(socket->readLine(), &text, &refused))
            emit raise_answer(text, refused);
    }
}

bool CommandClient::parse(const QByteArray &line, QString *text, bool *refused)
{
    const QByteArray trimmed = line.trimmed();
    const int space = trimmed.indexOf(' ');
    const QByteArray word = trimmed.left(space);
    if (space < 0 || (word != "ok" && word != "refused"))
        return false;
    *refused = word == "refused";
    *text = QString::fromUtf8(trimmed.mid(space + 1));
    return true;
}

CommandClient::Result CommandClient::sendOne(
    const QProcessEnvironment &environment, const QString &command, int timeoutMs, QString *answer)
{
    QString why;
    const QString name = ChannelAddress::forThisUser(environment, false, &why);
    if (name.isEmpty()) {
        *answer = QStringLiteral("No Tachyline is running for this user (%1).").arg(why);
        return Result::NoTachyline;
    }
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) {
        *answer = QStringLiteral("No Tachyline is running for this user (%1: %2).").arg(name, socket.errorString());
        return Result::NoTachyline;
    }
    socket.write(command.toUtf8() + '\n');
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) {
            *answer = QStringLiteral("Tachyline did not answer (%1).").arg(socket.errorString());
            return Result::NoTachyline;
        }
    }
    bool refused = false;
    if (!parse(socket.readLine(), answer, &refused)) {
        *answer = QStringLiteral("Tachyline's answer cannot be read.");
        return Result::NoTachyline;
    }
    return refused ? Result::Refused : Result::Answered;
}
