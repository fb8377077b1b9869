// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef LFSCOMM_INSIMCOMM_H
#define LFSCOMM_INSIMCOMM_H

#include "comm/commerror.h"
#include "comm/insimdispatcher.h"
#include "packets/is_bfn.h"
#include "packets/is_btc.h"
#include "packets/is_btn.h"
#include "packets/is_isi.h"
#include "packets/is_mci.h"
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
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

namespace LFSComm {

// The TCP link to the simulator's InSim port: connection and handshake, and
// sending; what comes in is framed and dispatched by an InSimDispatcher, which
// also routes button clicks to their buttons. A call that fails returns false,
// with why in error() and errorString(); raise_errorOccurred() says every
// error as it is set, in a call or outside any (see commerror.h). A connection that the simulator ends is
// noticed: the link is then no longer connected, says why in error() and
// errorString(), and says so with raise_connectionLost().
class InSimComm : public QObject
{
    Q_OBJECT

public:
    // Where the link is; it alone moves it, and says so with raise_stateChanged().
    enum class State {
        Unconnected,
        Connecting, // the TCP connection
        AwaitingVersion, // the init packet went out, and asked for a version reply
        Connected,
    };
    Q_ENUM(State)

    // Whether the simulator's keep-alive (a TINY_NONE) is answered by the link.
    enum class KeepAlive { Answer, PassOn };

    explicit InSimComm(QObject *parent = nullptr);
    ~InSimComm() override;

    // How long connectToInSim() waits for the TCP connection (the handshake
    // has deadlines of its own); -1: until it is made or refused.
    void setConnectTimeout(int milliseconds);
    Error error() const { return lastErrorKind; }
    QString errorString() const { return lastErrorText; }

    // The connection, the init packet and a version reply (when the init
    // packet asks for one) made and read while the event loop runs;
    // raise_connectFinished() says whether the link is connected.
    void startConnecting(
        const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, KeepAlive keepAlive);
    // The same, waited for in an event loop of its own: true once connected,
    // with the simulator's version reply in version when the init packet asked
    // for one. False when it failed or the application was told to exit meanwhile.
    bool connectToInSim(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init,
        LFSPackets::IS_VER &version, KeepAlive keepAlive);
    bool connectToInSim(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, KeepAlive keepAlive);
    // Gives up an attempt under way; it reports nothing more.
    void abortConnecting();
    State state() const { return linkState; }
    bool isConnecting() const { return linkState == State::Connecting || linkState == State::AwaitingVersion; }
    bool isConnected() const { return linkState == State::Connected; }
    // Whether the packet was handed to the socket. Without a connection
    // nothing is written and error() still says why the last one went.
    bool sendPacket(LFSPackets::OutPacket &packet);
    bool sendPacket(LFSPackets::OutPacket *packet);
    // Hands what was sent so far to the system now, without waiting: for a
    // packet that must be out before something that may keep the event loop
    // from running (the process being suspended).
    void flush();
    void disconnectFromInSim();

    // The buttons whose clicks come back to them (clickable ones only).
    bool registerButton(LFSPackets::IS_BTN *button) { return dispatcher.registerButton(button); }

    // The receive path proper: frames the bytes behind what is already held and
    // dispatches every complete packet. The socket feeds it while connected.
    void processIncoming(const QByteArray &bytes) { dispatcher.feed(bytes); }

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
    // Where the cars are: one packet of up to eight (a set may take several).
    void raise_IS_MCI(const LFSPackets::IS_MCI &packet);
    // An error, as it is kept in error() and errorString(): a call that
    // failed, the socket's error on the open connection (SocketError), an
    // incoming packet dropped (ProtocolError, UnknownPacketError).
    void raise_errorOccurred(LFSComm::Error error);
    void raise_connectFinished(bool connected);
    // The simulator closed the connection, or the socket failed: the link is no
    // longer connected. Not emitted for disconnectFromInSim().
    void raise_connectionLost();
    // The first bytes from the simulator on a new connection: it took the
    // connection (one closed at once, for a wrong admin password, never says anything).
    void raise_simulatorSpoke();
    void raise_stateChanged(LFSComm::InSimComm::State state);

private slots:
    // The socket's error: an attempt under way fails; on the open connection,
    // its text and raise_errorOccurred(SocketError), and the connection lost
    // if the error ended it; after our own close, nothing.
    void qsocketError(QAbstractSocket::SocketError error);

private:
    static QString socketErrorText(QAbstractSocket::SocketError error);
    QString alreadyConnectedText() const;
    // Kept and said (raise_errorOccurred()); the dispatcher's dropped packets too.
    void setError(Error error, const QString &text);
    friend class InSimDispatcher;
    void setState(State state);
    void begin(const QHostAddress &address, quint16 port, const LFSPackets::IS_ISI &init, KeepAlive keepAlive,
        LFSPackets::IS_VER *version);
    bool checkVersion(const QByteArray &reply, LFSPackets::IS_VER *version);
    void takeConnection(KeepAlive keepAlive);
    // The socket's signals, connected once: each acts as the state says.
    void on_socketConnected();
    void on_socketReadyRead();
    void on_socketDisconnected();
    void attemptVersionArrived();
    void attemptVersionLate();
    void attemptFailed();
    void finishAttempt(bool connected);
    void failAttempt(Error error, const QString &text);
    void endAttempt();
    void receiveData();
    void connectionLost();
    void closeConnection();
    void dropConnection();
    bool writePacket(const LFSPackets::OutPacket &packet);

    State linkState = State::Unconnected;
    bool simulatorSpoke = false; // on this connection
    bool socketErrorSaid = false; // on this connection: its end needs saying no more
    InSimDispatcher dispatcher;
    Error lastErrorKind = Error::NoError;
    QString lastErrorText;
    QTcpSocket *socket;
    int connectTimeout = 3000;

    // A connection being made in the background.
    struct Attempt
    {
        QByteArray init;
        bool versionWanted = false;
        KeepAlive keepAlive = KeepAlive::Answer;
        QByteArray version; // as much of the reply as has come
        LFSPackets::IS_VER *versionOut = nullptr; // the waiting caller's
    } attempt;
    QTimer *versionDeadline;
};

} // namespace LFSComm

#endif
