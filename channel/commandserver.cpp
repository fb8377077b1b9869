// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandserver.h"

#include "channel/channeladdress.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr qint64 readChunk = 4096;
constexpr int probeMs = 200;
} // namespace

CommandServer::CommandServer(QObject *parent)
    : QObject(parent)
    , server(new QLocalServer(this))
{
    clock.start();
    connect(server, &QLocalServer::newConnection, this, &CommandServer::on_newConnection);
}

CommandServer::~CommandServer() = default;

bool CommandServer::listen(const QString &name)
{
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket there that nobody answers at is an old run's, and goes. One
    // that answers is another Tachyline's, whose lock this one did not see
    // (another mount of the shared memory).
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(probeMs)) {
        error = QStringLiteral("another Tachyline listens at %1").arg(name);
        return false;
    }
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        error = server->errorString();
        return false;
    }
    if (!ChannelAddress::restrictToThisUser(server->fullServerName(), &error)) {
        server->close();
        return false;
    }
    return true;
}

QString CommandServer::fullServerName() const
{
    return server->fullServerName();
}

void CommandServer::on_newConnection()
{
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        if (!ChannelAddress::peerIsThisUser(socket->socketDescriptor())) {
            refuseAndClose(socket, QStringLiteral("Tachyline: this Tachyline is another user's"));
            continue;
        }
        if (int(clients.size()) >= maximumClients) {
            refuseAndClose(socket, QStringLiteral("Tachyline: %1 clients at most; close one").arg(maximumClients));
            continue;
        }
        const quint32 id = nextId++;
        Client &client = clients[id];
        client.socket = socket;
        client.filledAtMs = clock.elapsed();
        connect(socket, &QLocalSocket::readyRead, this, [this, id] { receiveData(id); });
        connect(socket, &QLocalSocket::disconnected, this, [this, id] {
            const auto found = clients.find(id);
            if (found == clients.end())
                return;
            found->second.socket->deleteLater();
            clients.erase(found);
        });
        // Lines that came with the connection.
        if (socket->bytesAvailable() > 0)
            receiveData(id);
    }
}

void CommandServer::refuseAndClose(QLocalSocket *socket, const QString &text)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    write(socket, text, true);
    socket->disconnectFromServer();
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

void CommandServer::receiveData(quint32 id)
{
    char bytes[readChunk];
    for (;;) {
        const auto found = clients.find(id);
        if (found == clients.end())
            return; // closed while its lines were answered
        Client &client = found->second;
        if (std::optional<CommandLineReader::Line> line = client.reader.take()) {
            take(id, *line);
            continue;
        }
        const qint64 read = client.socket->read(bytes, readChunk);
        if (read <= 0)
            return;
        client.reader.append(bytes, read);
    }
}

void CommandServer::take(quint32 id, const CommandLineReader::Line &line)
{
    Client &client = clients.at(id);
    if (!allowed(client)) {
        answer(id, QStringLiteral("Tachyline: %1 commands a second at most").arg(commandsPerSecond), true);
    } else if (line.fault == CommandLineReader::Line::TooLong) {
        answer(
            id, QStringLiteral("Tachyline: a command is %1 bytes at most").arg(CommandLineReader::maximumBytes), true);
    } else if (line.fault == CommandLineReader::Line::NotText) {
        answer(id, QStringLiteral("Tachyline: a command is a line of text (UTF-8)"), true);
    } else {
        emit raise_command(id, line.text);
    }
}

// A bucket that holds a second's worth of commands and fills at that rate.
bool CommandServer::allowed(Client &client)
{
    const qint64 now = clock.elapsed();
    client.allowance = qMin(
        double(commandsPerSecond), client.allowance + double(now - client.filledAtMs) * commandsPerSecond / 1000.0);
    client.filledAtMs = now;
    if (client.allowance < 1.0)
        return false;
    client.allowance -= 1.0;
    return true;
}

void CommandServer::answer(quint32 id, const QString &text, bool refused)
{
    const auto found = clients.find(id);
    if (found == clients.end())
        return;
    QLocalSocket *const socket = found->second.socket;
    write(socket, text, refused);
    if (socket->bytesToWrite() > maximumUnreadBytes) {
        qDebug() << "A command client that reads no answers was closed.";
        clients.erase(found);
        socket->abort();
        socket->deleteLater();
    }
}

void CommandServer::write(QLocalSocket *socket, const QString &text, bool refused)
{
    // One line each, whatever the text holds.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    socket->write((refused ? QByteArrayLiteral("refused ") : QByteArrayLiteral("ok ")) + line.toUtf8() + '\n');
}
