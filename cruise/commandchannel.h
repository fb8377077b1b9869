// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef COMMANDCHANNEL_H
#define COMMANDCHANNEL_H

#include "channel/commandserver.h"
#include "cruise/cruisecontrol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>

// The command channel's lines carried out by the cruise core, word for word as
// the driver's typed ones: the same rules, the same announcements, the same
// block; each answered to its client with what the driver would read. A
// refusal is also for the driver's screen (raise_refused): a wheel's button or
// a hotkey has nobody reading its answer. The same refusal again within
// repeatRefusalMs is not.
class CommandChannel : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 repeatRefusalMs = 1000;

    CommandChannel(CruiseControl &cruise, CommandServer &server, QObject *parent = nullptr);

signals:
    void raise_refused(const QString &text);

private slots:
    void on_command(quint32 client, const QString &line);

private:
    void tellDriver(const QString &refusal);

    CruiseControl &cruise;
    CommandServer &server;
    QString lastRefusal;
    QElapsedTimer sinceRefusal;
};

#endif
