// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDCLIENT_H
#define COMMANDCLIENT_H

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>

class QLocalSocket;

// The sending end of the command channel (CommandServer), to this user's
// Tachyline: one command at a time and its answer (tachyline --send), or kept
// connected, connecting again every retryMs while Tachyline is not there (the
// pedal program's wheel buttons). A command is never kept for later: one
// that finds no Tachyline is not sent, as a click on a panel that is not
// shown does nothing.
class CommandClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int retryMs = 1000;

    enum class Result { Answered, Refused, NoTachyline };
    // One command and its answer's text, each step waited for at most timeoutMs.
    static Result sendOne(
        const QProcessEnvironment &environment, const QString &command, int timeoutMs, QString *answer);

    explicit CommandClient(const QProcessEnvironment &environment, QObject *parent = nullptr);
    ~CommandClient() override;

    void start();
    bool isConnected() const;
    // False, and nothing sent, while not connected.
    bool send(const QString &command);
    // Where it connects, or why there is no such place (no Tachyline has made it).
    QString address(QString *why) const;

signals:
    void raise_connected();
    void raise_disconnected();
    void raise_answer(const QString &text, bool refused);

private:
    void tryConnect();
    void receiveData();
    // "ok TEXT" or "refused TEXT"; anything else is no answer it can use.
    static bool parse(const QByteArray &line, QString *text, bool *refused);

    QProcessEnvironment environment;
    QLocalSocket *socket;
    QTimer retry;
    bool wasConnected = false;
};

#endif
