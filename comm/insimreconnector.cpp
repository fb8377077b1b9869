// SPDX-License-Identifier: GPL-3.0-or-later
#include "insimreconnector.h"

#include "comm/insimcomm.h"

#include <QEventLoop>

namespace LFSComm {

InSimReconnector::InSimReconnector(InSimComm &link, const QHostAddress &address, quint16 port, QObject *parent)
    : QObject(parent)
    , link(link)
    , address(address)
    , port(port)
    , retryTimer(this)
    , holding(this)
{
    retryTimer.setInterval(retryIntervalMs);
    connect(&retryTimer, &QTimer::timeout, this, &InSimReconnector::on_retryDue);
    holding.setSingleShot(true);
    holding.setInterval(holdsAfterMs);
    connect(&holding, &QTimer::timeout, this, &InSimReconnector::confirmConnection);
    connect(&link, &InSimComm::raise_simulatorSpoke, this, &InSimReconnector::on_simulatorSpoke);
}

InSimReconnector::Start InSimReconnector::connectAtStart(const LFSPackets::IS_ISI &initPacket)
{
    init = &initPacket;
    bool connected = false;
    for (int attempt = 0; attempt < startAttempts && !connected; ++attempt) {
        const std::optional<bool> outcome = waitForAttempt();
        if (!outcome)
            return Start::Stopped; // no more attempts
        connected = *outcome;
    }

    // From here on the simulator may come and go: the link says when it goes,
    // and the timer tries again while it is away.
    connect(&link, &InSimComm::raise_connectionLost, this, &InSimReconnector::on_connectionLost);
    connect(&link, &InSimComm::raise_connectFinished, this, &InSimReconnector::on_connectFinished);
    if (!connected)
        keepTrying();
    else
        watchNewConnection();
    return connected ? Start::Connected : Start::Failed;
}

// The link's background connect has no time-out for the TCP connection (only
// connectToInSim() reads one): a start-up attempt is waited for until it ends or the
// program is stopped, a try in the background is given up when the next is due.
void InSimReconnector::startAttempt()
{
    link.startConnecting(address, port, *init, InSimComm::KeepAlive::Answer);
}

std::optional<bool> InSimReconnector::waitForAttempt()
{
    QEventLoop wait;
    std::optional<bool> result;
    const QMetaObject::Connection finished = connect(&link, &InSimComm::raise_connectFinished, &wait, [&](bool made) {
        result = made;
        wait.quit();
    });
    startAttempt();
    // An attempt may also be over before startAttempt() returns.
    if (link.isConnecting())
        wait.exec();
    disconnect(finished);
    if (!result)
        link.abortConnecting();
    return result;
}

void InSimReconnector::keepTrying()
{
    retryTimer.start();
}

void InSimReconnector::on_retryDue()
{
    // A try still under way after a whole interval hangs: start afresh.
    link.abortConnecting();
    startAttempt();
}

void InSimReconnector::on_connectFinished(bool connected)
{
    // A failed try says nothing: the next one follows with the timer.
    if (!connected)
        return;
    retryTimer.stop();
    watchNewConnection();
    emit raise_reconnected();
}

void InSimReconnector::watchNewConnection()
{
    held = false;
    holding.start();
}

// Only while a connection is watched: what it says before the watch begins
// (the start-up's first packets) is left to the timer.
void InSimReconnector::on_simulatorSpoke()
{
    if (holding.isActive())
        confirmConnection();
}

void InSimReconnector::confirmConnection()
{
    held = true;
    refusalSaid = false;
    holding.stop();
    emit raise_connectionHeld();
}

void InSimReconnector::on_connectionLost()
{
    holding.stop();
    // Closed at once, without a word: said once, and tried again quietly.
    if (!held && !refusalSaid) {
        refusalSaid = true;
        emit raise_refusedAfterInit();
    }
    keepTrying();
}

} // namespace LFSComm
