// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LFSCOMM_OUTGAUGECOMM_H
#define LFSCOMM_OUTGAUGECOMM_H

#include "comm/commerror.h"
#include "comm/outgaugeforwarder.h"
#include "packets/outgaugepack.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

namespace LFSComm {

// Receives the simulator's OutGauge telemetry: one packet signal per datagram of
// 92 or 96 bytes, raise_errorOccurred(ProtocolError) per datagram of any other length.
class OutGaugeComm : public QObject
{
    Q_OBJECT

public:
    explicit OutGaugeComm(QObject *parent = nullptr);
    ~OutGaugeComm() override;

    // The owner chooses the address; a loopback address keeps other machines out.
    // The port is the receiver's alone while it holds it: a second program's
    // bind fails instead of taking datagrams away. A bind that failed (false,
    // with why in error() and errorString()) may be tried again.
    bool bind(const QHostAddress &address, quint16 port);
    Error error() const { return lastErrorKind; }
    QString errorString() const { return lastErrorText; }
    // The port it is bound to (the one the system chose for port 0); 0 when unbound.
    quint16 localPort() const;
    // Passes every datagram it accepts on, unchanged, to this address too (a
    // dashboard's), after the packet signal; see OutGaugeForwarder. False for
    // a target named already, or one more than it takes. A datagram it passed
    // on that comes back is no telemetry: it is said once and dropped.
    bool forwardTo(const QHostAddress &address, quint16 port);

    // Handles one datagram already read: a packet signal for 92 or 96 bytes,
    // a ProtocolError for any other length. receiveData() feeds it.
    void processDatagram(const char *data, qint64 size);
    // Handles every datagram already queued, at once: what has arrived is not
    // silence, even if the event loop has not got to it yet.
    void readQueued();

signals:
    // An error, as it is kept in error() and errorString(): a bind that
    // failed (ConnectionError), a datagram dropped (ProtocolError).
    void raise_errorOccurred(LFSComm::Error error);
    void raise_OutGaugePack(const LFSPackets::OutGaugePack &packet);

private slots:
    void receiveData();

private:
    void setError(Error error, const QString &text);
    bool cameBack(OutGaugeForwarder::Fingerprint print);

    bool bound = false;
    QUdpSocket *socket;
    Error lastErrorKind = Error::NoError;
    QString lastErrorText;
    OutGaugeForwarder forwarder;
    bool cameBackSaid = false;
};

} // namespace LFSComm

#endif
