#ifndef LFSCOMM_INSIMCOMM_H
#define LFSCOMM_INSIMCOMM_H

#include "comm/commresult.h"
#include "packets/is_bfn.h"
#include "packets/is_btc.h"
#include "packets/is_btn.h"
#include "packets/is_isi.h"
#include "packets/is_mso.h"
#include "packets/is_npl.h"
#include "packets/is_pll.h"
#include "packets/is_plp.h"
#include "packets/is_small.h"
#include "packets/is_sta.h"
#include "packets/is_tiny.h"
#include "packets/is_toc.h"
#include "packets/is_ver.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

namespace LFSComm {

// The TCP link to the simulator's InSim port: connection and handshake, sending,
// framing and dispatch of incoming packets, and the registry that routes button
// clicks to their buttons. Failures come back as negative codes, with a text in
// lastError(). A connection that the simulator ends is noticed: the link is then
// no longer connected and says so with raise_connectionLost().
class InSimComm : public QObject
{
    Q_OBJECT

public:
    explicit InSimComm(QObject *parent = nullptr);
    ~InSimComm() override;

    void setConnectTimeout(int milliseconds);
    QString lastError() const;

    qint16 connectToInSim(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init,
        LFSPackets::IS_VER &version, bool autoKeepAlive);
    qint16 connectToInSim(
        const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, bool autoKeepAlive);
    // The same without waiting for anything: the connection, the init packet
    // and a version reply (when the init packet asks for one) are made and
    // read while the event loop runs; raise_connectFinished() brings the code
    // that connectToInSim would return.
    void startConnecting(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, bool autoKeepAlive);
    // Gives up an attempt under way; it reports nothing more.
    void abortConnecting();
    bool isConnecting() const { return attempt.running; }
    bool isConnected() const { return connected; }
    qint64 sendPacket(LFSPackets::OutPacket &packet);
    qint64 sendPacket(LFSPackets::OutPacket *packet);
    // Hands what was sent so far to the system now, without waiting: for a
    // packet that must be out before something that may keep the event loop
    // from running (the process being suspended).
    void flush();
    void disconnectFromInSim();

    bool registerButton(LFSPackets::IS_BTN *button);
    bool unregisterButton(quint8 clickId);
    bool unregisterButton(LFSPackets::IS_BTN *button);
    LFSPackets::IS_BTN *buttonFor(quint8 clickId) const;

    // The receive path proper: frames the bytes behind what is already held and
    // dispatches every complete packet. receiveData() feeds it from the socket.
    void processIncoming(const QByteArray &bytes);

signals:
    void raise_IS_TINY(const LFSPackets::IS_TINY &packet);
    void raise_IS_SMALL(const LFSPackets::IS_SMALL &packet);
    void raise_IS_STA(const LFSPackets::IS_STA &packet);
    void raise_IS_MSO(const LFSPackets::IS_MSO &packet);
    void raise_IS_BTC(const LFSPackets::IS_BTC &packet);
    // The driver cleared this program's buttons, or asks for them again.
    void raise_IS_BFN(const LFSPackets::IS_BFN &packet);
    // The player list: a player joins (or leaves the pits), goes to the pits,
    // leaves, or has the car taken over.
    void raise_IS_NPL(const LFSPackets::IS_NPL &packet);
    void raise_IS_PLP(const LFSPackets::IS_PLP &packet);
    void raise_IS_PLL(const LFSPackets::IS_PLL &packet);
    void raise_IS_TOC(const LFSPackets::IS_TOC &packet);
    // A signal despite its name.
    void on_commError(qint16 code);
    void raise_connectFinished(qint16 code);
    // The simulator closed the connection, or the socket failed: the link is no
    // longer connected. Not emitted for disconnectFromInSim().
    void raise_connectionLost();

private slots:
    void qsocketError(QAbstractSocket::SocketError error);
    void receiveData();

private:
    static QString socketErrorText(QAbstractSocket::SocketError error);
    QString alreadyConnectedText() const;
    void resetForAttempt();
    qint16 handshake(const QByteArray &init, bool versionWanted, LFSPackets::IS_VER &version, bool autoKeepAlive);
    qint16 receiveVersion(LFSPackets::IS_VER &version);
    qint16 checkVersion(const QByteArray &reply, LFSPackets::IS_VER &version);
    void takeConnection(bool autoKeepAlive);
    void attemptConnected();
    void attemptVersionArrived();
    void attemptVersionLate();
    void attemptFailed();
    void finishAttempt(qint16 result);
    void endAttempt();
    void connectionLost();
    void closeConnection();
    void dropConnection();
    qint64 writePacket(const LFSPackets::OutPacket &packet);
    void dispatch(const QByteArray &packet);
    void dispatchTiny(const QByteArray &packet);
    template<typename Packet> void emitPacket(const QByteArray &bytes, void (InSimComm::*signal)(const Packet &));

    bool autoKeepAlive = false;
    QMap<quint8, LFSPackets::IS_BTN *> buttons;
    bool connected = false;
    QString lastErrorText;
    QTcpSocket *socket;
    QMutex sendMutex;
    int connectTimeout = 3000;

    // A connection being made in the background.
    struct Attempt
    {
        bool running = false;
        QByteArray init;
        bool versionWanted = false;
        bool autoKeepAlive = false;
        bool awaitingVersion = false;
        QByteArray version; // as much of the reply as has come
    } attempt;
    QTimer *versionDeadline;

    // Bytes of a packet that has not fully arrived yet.
    QByteArray pending;
    // Changes whenever the connection is closed, so that a dispatch loop notices
    // when a listener closed it under its feet.
    quint32 streamGeneration = 0;
};

} // namespace LFSComm

#endif
