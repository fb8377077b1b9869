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
// Every try opens with the same init packet.
class InSimReconnector : public QObject
{
    Q_OBJECT

public:
    static constexpr int startAttempts = 17;
    static constexpr int retryIntervalMs = 2000;

    InSimReconnector(InSimComm &link, const QHostAddress &address, quint16 port, QObject *parent = nullptr);

    // The start-up attempts, with an event loop running so that a stop request
    // is seen (an attempt may hang for minutes against a port that takes no
    // connection): the last attempt's code, or nothing when the application was
    // told to exit meanwhile, which ends every event loop. When none succeeded,
    // the tries in the background begin. The init packet must outlive this.
    std::optional<qint16> connectAtStart(const LFSPackets::IS_ISI &init);

signals:
    // A try in the background made the connection.
    void raise_reconnected();

private slots:
    void on_retryDue();
    void on_connectFinished(qint16 result);
    void on_connectionLost();

private:
    void startAttempt();
    std::optional<qint16> waitForAttempt();
    void keepTrying();

    InSimComm &link;
    QHostAddress address;
    quint16 port;
    const LFSPackets::IS_ISI *init = nullptr;
    QTimer retryTimer; // runs only while there is no connection
};

} // namespace LFSComm

#endif
