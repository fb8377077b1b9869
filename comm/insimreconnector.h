// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LFSCOMM_INSIMRECONNECTOR_H
#define LFSCOMM_INSIMRECONNECTOR_H

#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <optional>

namespace LFSPackets {
class IS_ISI;
}

namespace LFSComm {

class InSimComm;

// Keeps an InSim link connected: at start-up up to startAttempts one after the
// other, then, while there is no connection (the start-up failed, or the
// simulator went away), one try every retryIntervalMs, without a word per try.
// Every try opens with the same init packet. A connection counts as made once
// the simulator has said something on it or it has held for holdsAfterMs: the
// game closes one with a wrong admin password at once, without a word.
class InSimReconnector : public QObject
{
    Q_OBJECT

public:
    static constexpr int startAttempts = 17;
    static constexpr int retryIntervalMs = 2000;
    static constexpr int holdsAfterMs = 1000;

    InSimReconnector(InSimComm &link, const QHostAddress &address, quint16 port, QObject *parent = nullptr);

    // How the start-up attempts ended.
    enum class Start {
        Connected,
        Failed, // every attempt: the link's error() says why; the tries in the background begin
        Stopped, // the application was told to exit meanwhile, which ends every event loop
    };
    // The start-up attempts, with an event loop running so that a stop request
    // is seen (an attempt may hang for minutes against a port that takes no
    // connection). The init packet must outlive this.
    Start connectAtStart(const LFSPackets::IS_ISI &init);

    // The latest connection held (it may have been lost since).
    bool connectionHeld() const { return held; }

signals:
    // A try in the background made the connection.
    void raise_reconnected();
    // The connection made holds: once per connection.
    void raise_connectionHeld();
    // The simulator closed a connection right after the init packet: once,
    // until a connection holds again.
    void raise_refusedAfterInit();

private:
    void on_retryDue();
    void on_connectFinished(bool connected);
    void on_connectionLost();
    void on_simulatorSpoke();
    void confirmConnection();
    void startAttempt();
    std::optional<bool> waitForAttempt();
    void keepTrying();
    void watchNewConnection();

    InSimComm &link;
    QHostAddress address;
    quint16 port;
    const LFSPackets::IS_ISI *init = nullptr;
    QTimer retryTimer; // runs only while there is no connection
    QTimer holding; // runs while a new connection has not yet held
    bool held = false;
    bool refusalSaid = false;
};

} // namespace LFSComm

#endif
