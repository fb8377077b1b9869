// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDSERVER_H
#define COMMANDSERVER_H

#include "channel/commandlinereader.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <map>

class QLocalServer;
class QLocalSocket;

// The listening end of the local command channel: hotkey tools, tachyline
// --send and the pedal program's wheel buttons write one command per line and
// read one answer line per command ("ok " or "refused ", then what the driver
// reads on the screen). Only this user's processes are served. Bad input is
// answered, never obeyed: a line too long or not text, more than
// commandsPerSecond commands a second from one client, more than
// maximumClients at once; a client that lets maximumUnreadBytes of answers
// pile up is closed. Everything runs in the event loop, a read at a time.
class CommandServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int maximumClients = 8;
    static constexpr int commandsPerSecond = 50;
    static constexpr qint64 maximumUnreadBytes = 8192;

    explicit CommandServer(QObject *parent = nullptr);
    ~CommandServer() override;

    // Listens at name (ChannelAddress), for this user alone; a socket left by
    // an earlier run is taken over. False, with errorString(), when it cannot.
    bool listen(const QString &name);
    QString errorString() const { return error; }
    QString fullServerName() const;
    int clientCount() const { return int(clients.size()); }

    // The answer to a command raise_command() gave, to its client.
    void answer(quint32 client, const QString &text, bool refused);

signals:
    // A line of text from a client, within the limits: answer it.
    void raise_command(quint32 client, const QString &line);

private:
    struct Client
    {
        QLocalSocket *socket = nullptr;
        CommandLineReader reader;
        double allowance = commandsPerSecond; // commands it may send now
        qint64 filledAtMs = 0;
    };

    void on_newConnection();
    void receiveData(quint32 id);
    void take(quint32 id, const CommandLineReader::Line &line);
    bool allowed(Client &client);
    void write(QLocalSocket *socket, const QString &text, bool refused);
    void refuseAndClose(QLocalSocket *socket, const QString &text);

    QLocalServer *server;
    std::map<quint32, Client> clients;
    quint32 nextId = 1;
    QElapsedTimer clock;
    QString error;
};

#endif
