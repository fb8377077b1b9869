// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/insimcomm.h"
#include "packets/packettype.h"
#include "standininsim.h"
#include "trywait.h"

#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <QThread>

#include <functional>
#include <memory>

using namespace LFSComm;
using namespace LFSPackets;

// Writes every signal of a link into one log, in order, so a table can say what
// a stream must produce.
class SignalLog : public QObject
{
public:
    // Only the errors the logs are compared with get a word; another code comes out as its number,
    // so an unexpected error shows up in a failed comparison instead of passing for a known one.
    static QString errorName(Error error)
    {
        switch (error) {
        case Error::ProtocolError: return QStringLiteral("malformed");
        case Error::SocketError: return QStringLiteral("socket");
        case Error::UnknownPacketError: return QStringLiteral("unhandled");
        default: return QString::number(int(error));
        }
    }

    // Lines are appended as the signals are raised, so the log shows their order. It holds nothing
    // from before it was attached, so a test places it before or after the connect depending on
    // what it wants to see. The link is not kept, and passing this as context ends the connections
    // when the log goes.
    explicit SignalLog(InSimComm &link)
    {
        // The whole packet is logged in hex, size and type bytes included, so the expected line
        // can be the very bytes that were sent: 04 03 07 01 becomes "TINY 04030701".
        connect(&link, &InSimComm::raise_IS_TINY, this,
            [this](const IS_TINY &p) { log << "TINY " + p.toByteArray().toHex(); });
        connect(&link, &InSimComm::raise_IS_SMALL, this,
            [this](const IS_SMALL &p) { log << "SMALL " + p.toByteArray().toHex(); });
        // Flags is padded to four hex digits, so a value of 1 reads "STA 0001". No other field is
        // logged.
        connect(&link, &InSimComm::raise_IS_STA, this,
            [this](const IS_STA &p) { log << QStringLiteral("STA %1").arg(p.Flags, 4, 16, QChar('0')); });
        connect(&link, &InSimComm::raise_IS_MSO, this, [this](const IS_MSO &p) { log << "MSO " + p.msgText; });
        // No expected log holds this line. A click must reach its registered button or vanish, so
        // one raised on the link itself makes the comparison fail.
        connect(&link, &InSimComm::raise_IS_BTC, this, [this](const IS_BTC &) { log << "LINK BTC"; });
        connect(&link, &InSimComm::raise_IS_BFN, this,
            [this](const IS_BFN &p) { log << "BFN " + p.toByteArray().toHex(); });
        connect(&link, &InSimComm::raise_IS_NPL, this,
            [this](const IS_NPL &p) { log << QStringLiteral("NPL %1 type %2").arg(p.PLID).arg(p.PType); });
        connect(&link, &InSimComm::raise_IS_PLP, this,
            [this](const IS_PLP &p) { log << QStringLiteral("PLP %1").arg(p.PLID); });
        connect(&link, &InSimComm::raise_IS_PLL, this,
            [this](const IS_PLL &p) { log << QStringLiteral("PLL %1").arg(p.PLID); });
        connect(&link, &InSimComm::raise_IS_TOC, this, [this](const IS_TOC &p) {
            log << QStringLiteral("TOC %1 from %2 to %3").arg(p.PLID).arg(p.OldUCID).arg(p.NewUCID);
        });
        connect(&link, &InSimComm::raise_IS_MCI, this, [this](const IS_MCI &p) {
            QStringList cars;
            // The loop goes by carCount(), not by the count the packet claims. The two can differ,
            // as the row with NumC beyond the packet shows.
            for (int i = 0; i < p.carCount(); ++i)
                cars << QString::number(p.Info[i].PLID);
            log << QStringLiteral("MCI %1 cars %2").arg(p.ReqI).arg(cars.join(','));
        });
        connect(
            &link, &InSimComm::raise_errorOccurred, this, [this](Error error) { log << "ERR " + errorName(error); });
    }
    // Logs the id carried by the click next to the id the button has at that moment. They differ
    // when a button's ClickID was changed after registration: "CLICK 6 on 7 flags 1" in the
    // registry test. The button is captured by reference, and since it is also the sender, the
    // connection ends with it.
    void watch(IS_BTN &button)
    {
        connect(&button, &IS_BTN::raise_clicked, this, [this, &button](const IS_BTC &c) {
            log << QStringLiteral("CLICK %1 on %2 flags %3").arg(c.ClickID).arg(button.ClickID).arg(c.CFlags);
        });
    }
    QStringList log;
};

// A stand-in on a thread of its own, for handshakes that block this one.
class ThreadedStandin
{
public:
    // The order matters. The object is moved before the thread starts, and listening is done
    // inside that thread so that its sockets belong to the event loop there. Port 0 lets the
    // system choose a free port, so the number can be read only after listen().
    ThreadedStandin()
    {
        // Created without a parent, because Qt does not move an object that has one to another
        // thread.
        standin = new StandinInSim;
        standin->moveToThread(&thread);
        thread.start();
        run([this] { standin->listen(QHostAddress::LocalHost, 0); });
        port = get<quint16>([this] { return standin->port(); });
    }
    ~ThreadedStandin()
    {
        run([this] { delete standin; });
        thread.quit();
        thread.wait();
    }
    void run(const std::function<void()> &f) { QMetaObject::invokeMethod(standin, f, Qt::BlockingQueuedConnection); }
    template<typename T> T get(const std::function<T()> &f)
    {
        T result{};
        QMetaObject::invokeMethod(
            standin, [&] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }

    QThread thread;
    StandinInSim *standin;
    quint16 port = 0;
};

// Qt Test finds its functions through the meta-object: each private slot without arguments is a
// test, except init and cleanup, which frame the tests, and the slots ending in _data, which
// supply rows for the test of the same name. A new test therefore has to be declared among the
// private slots to run at all.
class tst_InSimComm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // connection and handshake
    void connectWithoutReply();
    void versionReply_data();
    void versionReply();
    void bytesBehindTheVersionGoToTheReceivePath();
    void connectRefused();
    void alreadyConnected();
    void sendBeforeConnect();
    void disconnectWhenNotConnected();
    void destroyingConnectedLinkSendsCloseRequest();
    void reconnectAfterDisconnect();
    void socketErrorTexts_data();
    void socketErrorTexts();
    void connectingInTheBackground_data();
    void connectingInTheBackground();
    void abortConnecting();
    void abortedAttemptLeavesNothingOpen();
    void simulatorClosesTheConnection();
    void ownCloseIsNoLoss();

    // receive path
    void framing_data();
    void framing();
    void keepAliveAnswered_data();
    void keepAliveAnswered();
    void listenerMayCloseTheLink();
    void randomStreamInSlices();
    void randomStreamOverSocket();

    // registry
    void registry();

private:
    // With reqI 0 the tests expect no version reply. The handshake tests pass 5, which a proper
    // reply carries back in its own ReqI.
    IS_ISI initPacket(quint8 reqI = 0) { return IS_ISI(reqI, 0, 0, QChar(0), 0, QString(), "Tachyline", nullptr); }
    void connectLink(InSimComm &link, InSimComm::KeepAlive keepAlive = InSimComm::KeepAlive::Answer);
    std::unique_ptr<StandinInSim> standin;
};

void tst_InSimComm::init()
{
    standin = std::make_unique<StandinInSim>();
    QVERIFY(standin->listen(QHostAddress::LocalHost, 0));
}

void tst_InSimComm::cleanup()
{
    standin.reset();
}

void tst_InSimComm::connectLink(InSimComm &link, InSimComm::KeepAlive keepAlive)
{
    const IS_ISI isi(0, 0, 0, QChar(0), 0, QString(), "Tachyline", nullptr);
    QVERIFY2(
        link.connectToInSim(QHostAddress::LocalHost, standin->port(), isi, keepAlive), qPrintable(link.errorString()));
    TRY_VERIFY(standin->initReceived());
}

void tst_InSimComm::connectWithoutReply()
{
    InSimComm link;
    connectLink(link);
    QCOMPARE(standin->initPacket().size(), 44);
    QCOMPARE(standin->interfaceName(), QString("Tachyline"));
    // Bytes 2 to 11 follow the size and type bytes. They must be zero because every number passed
    // to the packet is zero.
    QCOMPARE(standin->initPacket().mid(2, 10), QByteArray(10, '\0'));
    QCOMPARE(link.error(), Error::NoError);
    QVERIFY(link.errorString().isEmpty());
}

// clang-format off
void tst_InSimComm::versionReply_data()
{
    QTest::addColumn<bool>("background"); // startConnecting, or the blocking connectToInSim
    QTest::addColumn<int>("answer"); // StandinInSim::VersionAnswer
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<bool>("closeAfter");
    QTest::addColumn<Error>("result"); // NoError: connected
    QTest::addColumn<QString>("error");

    // A complete reply of 20 bytes, which is the 14 hex in its first byte: 4 bytes of header, 14
    // of text and 2 at the end. The explicit length keeps the zeros inside the text, which a plain
    // C string would cut at the first one.
    const QByteArray good = QByteArray::fromHex("14020500") + QByteArray("0.7F\0\0\0\0S3\0\0\0\0", 14) + QByteArray::fromHex("0900");
    using A = StandinInSim::VersionAnswer;
    // Every answer is tried both ways, so the blocking and the background handshake are held to
    // the same result and the same error text.
    for (const bool background : { false, true }) {
        const char *way = background ? "in the background" : "waiting";
        QTest::addRow("proper, %s", way) << background << int(A::Proper) << QList<QByteArray>() << false << Error::NoError << QString();
        // Seven bytes first, then the other thirteen: a reply that has only partly arrived must be
        // waited for, not rejected.
        QTest::addRow("in two pieces, %s", way) << background << int(A::Custom) << QList<QByteArray>{ good.left(7), good.mid(7) }
                                       << false << Error::NoError << QString();
        // Only the type byte differs, 03 in place of 02; the rest of the reply is intact.
        QTest::addRow("wrong type, %s", way) << background << int(A::Custom) << QList<QByteArray>{ QByteArray::fromHex("1403") + good.mid(2) }
                                    << false << Error::ProtocolError << "Received invalid IS_VER packet.";
        // The size byte says 24 (18 hex) while 20 bytes follow and the connection stays open. The
        // expected result is a protocol error and no timeout, so the reply has to be rejected on
        // its announced size, without waiting for the four bytes that never come.
        QTest::addRow("wrong size, %s", way) << background << int(A::Custom) << QList<QByteArray>{ QByteArray::fromHex("1802") + good.mid(2) }
                                    << false << Error::ProtocolError << "Received invalid IS_VER packet.";
        // The peer closes in the middle of the reply. That must be reported as an invalid version
        // packet, not as a socket error.
        QTest::addRow("stops after 11 bytes, %s", way) << background << int(A::Custom) << QList<QByteArray>{ good.left(11) } << true << Error::ProtocolError
                                              << "Received invalid IS_VER packet.";
        // One byte short of complete, the closest a cut reply can come to a good one.
        QTest::addRow("stops after 19 bytes, %s", way) << background << int(A::Custom) << QList<QByteArray>{ good.left(19) } << true << Error::ProtocolError
                                              << "Received invalid IS_VER packet.";
        QTest::addRow("none in time, %s", way) << background << int(A::Silent) << QList<QByteArray>() << false << Error::TimeoutError
                                      << "Cannot receive IS_VER: ";
    }
}
// clang-format on

void tst_InSimComm::versionReply()
{
    QFETCH(bool, background);
    QFETCH(int, answer);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(bool, closeAfter);
    QFETCH(Error, result);
    QFETCH(QString, error);

    ThreadedStandin server;
    server.run([&] {
        server.standin->setVersionAnswer(
            StandinInSim::VersionAnswer(answer), pieces, closeAfter ? StandinInSim::Close : StandinInSim::KeepOpen);
    });

    InSimComm link;
    IS_VER version(nullptr);
    if (background) {
        // Nothing waits: the event loop runs the whole handshake.
        QList<bool> results;
        // The results are collected in a list rather than a flag, so an attempt that reported its
        // end twice would fail the comparison.
        connect(&link, &InSimComm::raise_connectFinished, this, [&](bool connected) { results << connected; });
        link.startConnecting(QHostAddress::LocalHost, server.port, initPacket(5), InSimComm::KeepAlive::Answer);
        TRY_COMPARE_WITH_TIMEOUT(results, QList<bool>{ result == Error::NoError }, 10000);
        QVERIFY(!link.isConnecting());
    } else {
        QCOMPARE(link.connectToInSim(
                     QHostAddress::LocalHost, server.port, initPacket(5), version, InSimComm::KeepAlive::Answer),
            result == Error::NoError);
    }
    QCOMPARE(link.error(), result);
    // Only the beginning of the text is compared, because the timeout message goes on after its
    // colon.
    QVERIFY2(link.errorString().startsWith(error), qPrintable(link.errorString()));
    IS_TINY ping(0, 1, nullptr);
    if (result == Error::NoError) {
        // The blocking call fills in the version packet. startConnecting has no parameter for one,
        // so there is nothing to compare after a background attempt.
        if (!background) {
            QCOMPARE(version.ReqI, quint8(5));
            QCOMPARE(version.versionText, QString("0.7F"));
            QCOMPARE(version.productText, QString("S3"));
        }
        QVERIFY(link.sendPacket(ping)); // connected
    } else {
        QVERIFY(!link.sendPacket(ping)); // not connected
    }
    if (result == Error::ProtocolError && !closeAfter) {
        // The close request went out and the socket was closed.
        TRY_VERIFY(server.get<bool>([&] { return server.standin->closeRequested(); }));
        TRY_VERIFY(!server.get<bool>([&] { return server.standin->hasClient(); }));
    }
}

void tst_InSimComm::bytesBehindTheVersionGoToTheReceivePath()
{
    const QByteArray ver = QByteArray::fromHex("14020500") + QByteArray(16, '\0');
    const QByteArray state = StandinInSim::statePacket(StandinInSim::InGame);
    ThreadedStandin server;
    // Version and state report are handed over as one piece, so the handshake can find more bytes
    // in the socket than it asked for. Those must be neither dropped nor taken for part of the
    // version.
    server.run([&] { server.standin->setVersionAnswer(StandinInSim::VersionAnswer::Custom, { ver + state }); });

    InSimComm link;
    // Attached before connecting, so the state report is logged even if it is dispatched during
    // the connect.
    SignalLog signalLog(link);
    IS_VER version(nullptr);
    QVERIFY(link.connectToInSim(
        QHostAddress::LocalHost, server.port, initPacket(5), version, InSimComm::KeepAlive::Answer));
    TRY_COMPARE(signalLog.log, QStringList{ "STA 0001" });
}

void tst_InSimComm::connectRefused()
{
    // Binding a port and giving it back yields a number on which nothing is listening.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closedPort = probe.serverPort();
    probe.close();

    InSimComm link;
    // Even with a timeout of -1 the attempt has to end, on the refusal itself.
    link.setConnectTimeout(-1);
    QVERIFY(!link.connectToInSim(QHostAddress::LocalHost, closedPort, initPacket(), InSimComm::KeepAlive::Answer));
    QCOMPARE(link.error(), Error::ConnectionError);
    QCOMPARE(link.errorString(), QString("Connection refused"));
    IS_TINY ping(0, 1, nullptr);
    QVERIFY(!link.sendPacket(ping));
    // A failure leaves the link ready for the next attempt.
    QVERIFY(link.connectToInSim(QHostAddress::LocalHost, standin->port(), initPacket(), InSimComm::KeepAlive::Answer));
}

void tst_InSimComm::alreadyConnected()
{
    InSimComm link;
    connectLink(link);
    // A second connect must fail without touching the connection in place: the ping below still
    // gets through. A second init packet would have brought the byte count to 92 instead of 48.
    QVERIFY(!link.connectToInSim(QHostAddress::LocalHost, standin->port(), initPacket(), InSimComm::KeepAlive::Answer));
    QCOMPARE(link.error(), Error::ConnectionError);
    QCOMPARE(link.errorString(), QStringLiteral("Already connected to InSim on 127.0.0.1:%1").arg(standin->port()));

    IS_TINY ping(0, 1, nullptr);
    QVERIFY(link.sendPacket(ping));
    TRY_COMPARE(standin->packets().size(), 1);
    QCOMPARE(standin->rawBytes().size(), 44 + 4); // one init only
}

void tst_InSimComm::sendBeforeConnect()
{
    InSimComm link;
    IS_TINY ping(0, 1, nullptr);
    // Both overloads, by reference and by pointer, report the failure through their return value
    // alone; the link's error state stays clear.
    QVERIFY(!link.sendPacket(ping));
    QVERIFY(!link.sendPacket(&ping));
    QCOMPARE(link.error(), Error::NoError);
    QVERIFY(link.errorString().isEmpty());
}

void tst_InSimComm::disconnectWhenNotConnected()
{
    InSimComm link;
    // Disconnecting a link that was never connected must do nothing and leave no error behind.
    link.disconnectFromInSim();
    QVERIFY(link.errorString().isEmpty());

    connectLink(link);
    link.disconnectFromInSim();
    TRY_VERIFY(standin->closeRequested());
    TRY_VERIFY(!standin->hasClient());
    // A second time sends nothing, nor could it: the connection is gone.
    link.disconnectFromInSim();
    IS_TINY ping(0, 1, nullptr);
    QVERIFY(!link.sendPacket(ping));
    // 04030002 is the close request: size 4, type 3, ReqI 0, subtype 2. Found exactly once, it
    // shows that the second disconnect wrote nothing.
    QCOMPARE(standin->rawBytes().count(QByteArray::fromHex("04030002")), 1);
}

void tst_InSimComm::destroyingConnectedLinkSendsCloseRequest()
{
    {
        InSimComm link;
        const IS_ISI isi = initPacket();
        QVERIFY(link.connectToInSim(QHostAddress::LocalHost, standin->port(), isi, InSimComm::KeepAlive::Answer));
        // Destroyed before any event loop runs: the bytes must still leave.
    }
    TRY_VERIFY(standin->initReceived());
    TRY_VERIFY(standin->closeRequested());
    // Behind the 44 bytes of the init packet there is the close request and nothing else.
    QCOMPARE(standin->rawBytes().mid(44).toHex(), QByteArray("04030002"));
    TRY_VERIFY(!standin->hasClient());
}

void tst_InSimComm::reconnectAfterDisconnect()
{
    InSimComm link;
    IS_BTN button(1, 0, 2, 0, ISB_CLICK, 0, 0, 0, 10, 10, "b", nullptr);
    // Registered before the first connection and never again: the registration has to outlast the
    // disconnect for the click below to arrive.
    QVERIFY(link.registerButton(&button));
    connectLink(link);
    link.disconnectFromInSim();
    TRY_VERIFY(!standin->hasClient());

    connectLink(link);
    SignalLog signalLog(link);
    signalLog.watch(button);
    TRY_VERIFY(standin->hasClient());
    standin->sendClick(2, 1);
    TRY_COMPARE(signalLog.log, QStringList{ "CLICK 2 on 2 flags 1" });
}

// clang-format off
void tst_InSimComm::socketErrorTexts_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text");

    // A refusal has no text of its own here and falls to the general message with the enum value,
    // which is 0 for ConnectionRefusedError and -1 for UnknownSocketError.
    QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError)
                             << "An unspecified socket error occured: 0";
    QTest::newRow("remote closed") << int(QAbstractSocket::RemoteHostClosedError)
                                   << "Remote host has unexpectedly closed connection.";
    QTest::newRow("timeout") << int(QAbstractSocket::SocketTimeoutError) << "Socket operation timed out.";
    QTest::newRow("datagram") << int(QAbstractSocket::DatagramTooLargeError)
                              << "Datagram size exceeded OS'es limit.";
    QTest::newRow("network") << int(QAbstractSocket::NetworkError)
                             << "A network error has occured. Check your connection.";
    QTest::newRow("unknown") << int(QAbstractSocket::UnknownSocketError)
                             << "An unspecified socket error occured: -1";
}
// clang-format on

void tst_InSimComm::socketErrorTexts()
{
    QFETCH(int, error);
    QFETCH(QString, text);

    // Calls the link's handler by name through the meta-object, since a real socket cannot be made
    // to fail in each of these ways on demand. The direct connection runs it before the call
    // returns, and the result is false if no slot of that name and argument type exists, so
    // renaming the slot fails the test instead of skipping it.
    const auto socketFails = [error](InSimComm &link) {
        return QMetaObject::invokeMethod(&link, "qsocketError", Qt::DirectConnection,
            Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::SocketError(error)));
    };
    // Before a connection (as after the link's own close): nothing is kept or said.
    InSimComm unconnected;
    SignalLog quiet(unconnected);
    QVERIFY(socketFails(unconnected));
    QCOMPARE(unconnected.error(), Error::NoError);
    QVERIFY(quiet.log.isEmpty());

    InSimComm link;
    connectLink(link, InSimComm::KeepAlive::Answer);
    SignalLog signalLog(link);
    QVERIFY(socketFails(link));
    QCOMPARE(link.error(), Error::SocketError);
    QCOMPARE(link.errorString(), text);
    QCOMPARE(signalLog.log, QStringList{ "ERR socket" });
    QVERIFY(link.isConnected()); // the socket itself is still connected
}

// clang-format off
void tst_InSimComm::connectingInTheBackground_data()
{
    QTest::addColumn<QString>("peer"); // listening, closed, connected already
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("error");

    QTest::newRow("listening") << "listening" << true << QString();
    QTest::newRow("refused") << "closed" << false << "Connection refused";
    QTest::newRow("already connected") << "connected" << false << "Already connected to InSim on 127.0.0.1:";
}
// clang-format on

void tst_InSimComm::connectingInTheBackground()
{
    QFETCH(QString, peer);
    QFETCH(bool, result);
    QFETCH(QString, error);

    InSimComm link;
    quint16 port = standin->port();
    if (peer == "closed") {
        // The probe closes when this branch ends, so the port is free again before the link tries
        // it.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    } else if (peer == "connected") {
        connectLink(link);
    }
    QList<bool> results;
    // Connected only after connectLink(), because the blocking connect raises this signal too and
    // would put a result of its own into the list.
    connect(&link, &InSimComm::raise_connectFinished, this, [&](bool connected) { results << connected; });

    const IS_ISI isi = initPacket();
    link.startConnecting(QHostAddress::LocalHost, port, isi, InSimComm::KeepAlive::Answer);
    TRY_COMPARE(results, QList<bool>{ result });
    QVERIFY(!link.isConnecting());
    QCOMPARE(link.error(), result ? Error::NoError : Error::ConnectionError);
    QVERIFY2(link.errorString().startsWith(error), qPrintable(link.errorString()));
    // Being refused because it is already connected must not cost the link the connection it has.
    QCOMPARE(link.isConnected(), result || peer == "connected");
    if (result) {
        // The same handshake as the blocking connect, and the link receives.
        TRY_VERIFY(standin->initReceived());
        QCOMPARE(standin->initPacket().toHex(), isi.toByteArray().toHex());
        SignalLog signalLog(link);
        standin->sendRaw(QByteArray::fromHex("04030701"));
        TRY_COMPARE(signalLog.log, QStringList{ "TINY 04030701" });
    }
}

void tst_InSimComm::abortConnecting()
{
    InSimComm link;
    QList<bool> results;
    connect(&link, &InSimComm::raise_connectFinished, this, [&](bool connected) { results << connected; });
    const IS_ISI isi = initPacket();
    // No event loop has run between this call and the abort, so the link must count as connecting
    // from the call itself.
    link.startConnecting(QHostAddress::LocalHost, standin->port(), isi, InSimComm::KeepAlive::Answer);
    QVERIFY(link.isConnecting());
    link.abortConnecting();
    QVERIFY(!link.isConnecting());
    QVERIFY(!link.isConnected());

    // Given up means given up: nothing comes of it, and the link can try again,
    // once the simulator (which takes one connection at a time) has let go of
    // the one given up, if that got as far as it.
    link.abortConnecting();
    // The wait also runs the event loop. A late signal from the aborted attempt would be delivered
    // here and show up in the results, which are still expected to be empty afterwards.
    const bool letGo
        = QTest::qWaitFor([&] { return standin->connectionsOffered() > 0 && !standin->hasClient(); }, 2000);
    Q_UNUSED(letGo) // or it never came: the retry is the stand-in's first client either way
    QCOMPARE(results, QList<bool>());
    QVERIFY2(link.connectToInSim(QHostAddress::LocalHost, standin->port(), isi, InSimComm::KeepAlive::Answer),
        qPrintable(link.errorString()));
    QCOMPARE(results, QList<bool>{ true }); // the wait's own attempt, and nothing before it
}

// Nothing of an attempt given up stays open at the other end: the connection,
// which on loopback the system completes at once, is closed again.
void tst_InSimComm::abortedAttemptLeavesNothingOpen()
{
    // A bare TCP server is enough: the question is whether the connection itself gets closed, not
    // what is sent over it.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
    InSimComm link;
    link.startConnecting(QHostAddress::LocalHost, peer.serverPort(), initPacket(), InSimComm::KeepAlive::Answer);
    link.abortConnecting();
    if (!peer.waitForNewConnection(1000))
        return; // it never got as far as the other end
    QTcpSocket *accepted = peer.nextPendingConnection();
    // The state is looked at first because waitForDisconnected() returns false on a socket that is
    // no longer connected, which would make an early close look like a failure.
    QVERIFY2(accepted->state() != QAbstractSocket::ConnectedState || accepted->waitForDisconnected(5000),
        "the connection of an aborted attempt stays open");
}

void tst_InSimComm::simulatorClosesTheConnection()
{
    InSimComm link;
    SignalLog signalLog(link);
    int lost = 0;
    // The link must already call itself unconnected when the signal is raised, so that a listener
    // can react at once. A failed check in here leaves only the lambda, but still fails the test.
    connect(&link, &InSimComm::raise_connectionLost, this, [&] {
        ++lost;
        QVERIFY(!link.isConnected()); // already, for whoever listens
    });
    connectLink(link);
    TRY_VERIFY(standin->hasClient());
    standin->sendRaw(QByteArray::fromHex("04030701") + QByteArray::fromHex("0403")); // and half a packet

    standin->closeClient();
    TRY_COMPARE(lost, 1);
    // The complete packet is handled before the loss is reported, and the two stray bytes are
    // dropped without an error of their own.
    QCOMPARE(signalLog.log, (QStringList{ "TINY 04030701", "ERR socket" }));
    QCOMPARE(link.error(), Error::SocketError);
    QCOMPARE(link.errorString(), QString("Remote host has unexpectedly closed connection."));
    IS_TINY ping(0, 1, nullptr);
    QVERIFY(!link.sendPacket(ping));

    // The half packet went with the connection; a new one starts clean.
    connectLink(link);
    TRY_VERIFY(standin->hasClient());
    // Had the old 04 03 been kept, the stream would read 04 03 04 03 07 02 and its first packet
    // would be logged as "TINY 04030403".
    standin->sendRaw(QByteArray::fromHex("04030702"));
    TRY_COMPARE(signalLog.log.size(), 3);
    QCOMPARE(signalLog.log.last(), QString("TINY 04030702"));
    QCOMPARE(lost, 1);
}

void tst_InSimComm::ownCloseIsNoLoss()
{
    InSimComm link;
    SignalLog signalLog(link);
    int lost = 0;
    connect(&link, &InSimComm::raise_connectionLost, this, [&] { ++lost; });
    connectLink(link);
    link.disconnectFromInSim();
    TRY_VERIFY(standin->closeRequested());
    TRY_VERIFY(!standin->hasClient());
    // Whatever the old connection still had to say has been said once a round
    // trip through a new one has come back.
    connectLink(link);
    TRY_VERIFY(standin->hasClient());
    VERIFY_ROUND_TRIP(*standin);
    QCOMPARE(lost, 0);
    // The link's own close must not appear as a socket error either, unlike the close by the other
    // side, which logs "ERR socket".
    QCOMPARE(signalLog.log, QStringList());
}

// clang-format off
void tst_InSimComm::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("deliveries");
    QTest::addColumn<QStringList>("log");

    const QByteArray sta = StandinInSim::statePacket(StandinInSim::InGame);
    const QByteArray click2 = StandinInSim::clickPacket(2, 2);
    const QByteArray tiny = QByteArray::fromHex("04030701");
    // 88 hex is 136, the sum of 8 bytes of header, 2 of text and 126 zeros.
    const QByteArray mso = QByteArray::fromHex("880b000000000000") + QByteArray("hi") + QByteArray(126, '\0');
    using L = QList<QByteArray>;

    QTest::newRow("two packets in one delivery, in order") << L{ sta + tiny } << QStringList{ "STA 0001", "TINY 04030701" };
    // The first packet is cut after five bytes, and its remainder arrives together with the first
    // byte of the next one, so a delivery can both finish a packet and begin another.
    QTest::newRow("split in two: dispatched once") << L{ sta.left(5), sta.mid(5) + tiny.left(1), tiny.mid(1) }
                                                   << QStringList{ "STA 0001", "TINY 04030701" };
    QTest::newRow("byte by byte") << L{ tiny.left(1), tiny.mid(1, 1), tiny.mid(2, 1), tiny.mid(3) }
                                  << QStringList{ "TINY 04030701" };
    QTest::newRow("small and message") << L{ QByteArray::fromHex("0804010200000001") + mso }
                                       << QStringList{ "SMALL 0804010200000001", "MSO hi" };
    QTest::newRow("keep-alive signalled without automatic answer") << L{ QByteArray::fromHex("04030000") }
                                                                    << QStringList{ "TINY 04030000" };
    // A size has to be a multiple of four and not zero. Where it is not, only that one byte is
    // skipped and reading resumes at the next, here the 04 of a good packet, with no further
    // delivery needed.
    QTest::newRow("size 6 skipped, the rest handled at once") << L{ QByteArray::fromHex("06") + tiny }
                                                              << QStringList{ "ERR malformed", "TINY 04030701" };
    // None of 01, 02 and 03 can be a size, so each costs one byte and one error before the click
    // is found.
    QTest::newRow("three stray bytes, then a click in the same delivery")
        << L{ QByteArray::fromHex("010203") + click2 } << QStringList{ "ERR malformed", "ERR malformed", "ERR malformed", "CLICK 2 on 2 flags 2" };
    QTest::newRow("a stray byte between two packets") << L{ tiny + QByteArray::fromHex("fe") + sta }
                                                      << QStringList{ "TINY 04030701", "ERR malformed", "STA 0001" };
    QTest::newRow("size 0 skipped at once") << L{ QByteArray::fromHex("0000") + tiny }
                                            << QStringList{ "ERR malformed", "ERR malformed", "TINY 04030701" };
    // The size of 4 is valid here, so the packet is consumed whole with one error. Skipping byte
    // by byte would have logged four: one for the 04 and one for each zero.
    QTest::newRow("type 0 consumed") << L{ QByteArray::fromHex("04000000") + tiny }
                                     << QStringList{ "ERR malformed", "TINY 04030701" };
    // Packets of 8, 4 and 4 bytes whose types the link does not handle. Each is passed over by its
    // size, with one error each, so the bytes behind them stay aligned.
    QTest::newRow("unknown types consumed") << L{ QByteArray::fromHex("0801000000000000" "04ff0000" "04140000") + tiny }
                                            << QStringList{ "ERR unhandled", "ERR unhandled", "ERR unhandled", "TINY 04030701" };
    // A well-formed version packet has a meaning only during the handshake; on the receive path it
    // counts as unhandled.
    QTest::newRow("version after the handshake") << L{ QByteArray::fromHex("14020000") + QByteArray(16, '\0') }
                                                 << QStringList{ "ERR unhandled" };
    // The flags lie beyond the eight bytes sent, so they read as zero; the 01 in the second word
    // must not end up in them.
    QTest::newRow("short state report reads zeros") << L{ QByteArray::fromHex("08050000" "01000000") }
                                                    << QStringList{ "STA 0000" };
    // Neither an error nor a signal on the link: the click is dropped silently and the next packet
    // follows.
    QTest::newRow("click for no registered button") << L{ StandinInSim::clickPacket(9, 1) + tiny }
                                                    << QStringList{ "TINY 04030701" };
    QTest::newRow("click reaches only its button") << L{ click2 } << QStringList{ "CLICK 2 on 2 flags 2" };
    QTest::newRow("the driver hides and recalls the buttons") << L{ QByteArray::fromHex("082a000200000000" "082a000300000000") }
                                                              << QStringList{ "BFN 082a000200000000", "BFN 082a000300000000" };
    // The pieces cut across packet borders. The second holds the end of one packet and all of the
    // next, and the third ends in 08, the size byte of a packet whose other seven bytes open the
    // fourth.
    QTest::newRow("the player list, in pieces") << L{ StandinInSim::playerPacket(7, StandinInSim::Remote).left(30),
                                                      StandinInSim::playerPacket(7, StandinInSim::Remote).mid(30) + QByteArray::fromHex("04160007"),
                                                      QByteArray::fromHex("0417000708"), QByteArray::fromHex("1f00070304000004030009") }
        << QStringList{ "NPL 7 type 4", "PLP 7", "PLL 7", "TOC 7 from 3 to 4", "TINY 04030009" };
    // Makes cars with consecutive PLIDs: cars(9, 2) gives 9 and 10.
    const auto cars = [](int first, int count) {
        QList<StandinInSim::CarAt> list;
        for (int i = 0; i < count; ++i)
            list.append({ quint8(first + i), 10.0 * i, 0.0, 20.0, 0 });
        return list;
    };
    // Each packet is signalled by itself once complete; the link does not gather a set of ten cars
    // into one signal. The first delivery stops ten bytes into the second packet.
    QTest::newRow("the cars' positions, a set in two packets") << L{ StandinInSim::carsPacket(cars(1, 8), 3) + StandinInSim::carsPacket(cars(9, 2), 3).left(10),
                                                                     StandinInSim::carsPacket(cars(9, 2), 3).mid(10) }
        << QStringList{ "MCI 3 cars 1,2,3,4,5,6,7,8", "MCI 3 cars 9,10" };
    // NumC says 5, but the size of 32 bytes (20 hex) leaves room for one car of 28 behind the 4
    // bytes of header. Only the car that is there may be read.
    QTest::newRow("the cars' positions, NumC beyond the packet") << L{ QByteArray::fromHex("202600050000000009") + QByteArray(23, '\0') }
        << QStringList{ "MCI 0 cars 9" };
    // The eight bytes reach as far as PLID 5 and type 2, so those are reported although the rest
    // of the layout is absent.
    QTest::newRow("a player packet cut short is still read") << L{ QByteArray::fromHex("08150005" "00020000") }
        << QStringList{ "NPL 5 type 2" };
}
// clang-format on

void tst_InSimComm::framing()
{
    QFETCH(QList<QByteArray>, deliveries);
    QFETCH(QStringList, log);

    InSimComm link;
    // Two buttons with different ids, so that a click delivered to the wrong one, or to both,
    // would show in the log.
    IS_BTN one(1, 0, 1, 0, ISB_CLICK, 0, 0, 0, 1, 1, "one", nullptr);
    IS_BTN two(1, 0, 2, 0, ISB_CLICK, 0, 0, 0, 1, 1, "two", nullptr);
    QVERIFY(link.registerButton(&one));
    QVERIFY(link.registerButton(&two));
    SignalLog signalLog(link);
    signalLog.watch(one);
    signalLog.watch(two);

    // No connection is needed: the bytes go straight into the receive path, and the signals are
    // raised before each call returns, so the log can be compared without waiting.
    for (const QByteArray &delivery : deliveries)
        link.processIncoming(delivery);
    QCOMPARE(signalLog.log, log);
}

// clang-format off
void tst_InSimComm::keepAliveAnswered_data()
{
    QTest::addColumn<bool>("autoKeepAlive");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("log");

    // The answer repeats the request, its ReqI of 09 included, and an answered keep-alive is not
    // signalled as well.
    QTest::newRow("keep-alive answered") << true << QByteArray::fromHex("04030900") << QByteArray::fromHex("04030900")
                                         << QStringList();
    QTest::newRow("not asked to answer") << false << QByteArray::fromHex("04030900") << QByteArray()
                                         << QStringList{ "TINY 04030900" };
    QTest::newRow("other subtype signalled") << true << QByteArray::fromHex("04030905") << QByteArray()
                                             << QStringList{ "TINY 04030905" };
    // The request is 8 bytes long, but the answer is an ordinary packet of 4; only the ReqI is
    // taken over.
    QTest::newRow("long keep-alive answered with its own size") << true << QByteArray::fromHex("0803090000000000")
                                                                << QByteArray::fromHex("04030900") << QStringList();
}
// clang-format on

void tst_InSimComm::keepAliveAnswered()
{
    QFETCH(bool, autoKeepAlive);
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, log);

    InSimComm link;
    SignalLog signalLog(link);
    connectLink(link, autoKeepAlive ? InSimComm::KeepAlive::Answer : InSimComm::KeepAlive::PassOn);
    TRY_VERIFY(standin->hasClient());
    standin->sendRaw(packet);
    // A state report behind it shows when the keep-alive has been handled...
    standin->sendState(StandinInSim::NotInGame);
    TRY_COMPARE(signalLog.log, log + QStringList{ "STA 0000" });
    // ...and a packet of the test's own, sent after that, comes in behind
    // whatever the link wrote meanwhile.
    IS_TINY marker(9, 9, nullptr);
    QVERIFY(link.sendPacket(marker));
    TRY_VERIFY(standin->rawBytes().endsWith(marker.toByteArray()));
    // Past the 44 bytes of the init packet there may be the answer, if one is due, and the marker.
    // Comparing the whole remainder also catches an answer sent twice or sent when none was
    // wanted.
    QCOMPARE(standin->rawBytes().mid(44).toHex(), (answer + marker.toByteArray()).toHex());
}

void tst_InSimComm::listenerMayCloseTheLink()
{
    InSimComm link;
    connectLink(link);
    QStringList log;
    // The listener closes the link from inside the dispatch, while the delivery still holds a
    // complete packet and half of another. Neither may be handled afterwards, so the receive loop
    // cannot assume that its buffer is unchanged once a signal has been raised.
    connect(&link, &InSimComm::raise_IS_STA, this, [&](const IS_STA &) {
        log << "STA";
        link.disconnectFromInSim();
    });
    connect(&link, &InSimComm::raise_IS_TINY, this, [&](const IS_TINY &) { log << "TINY"; });
    link.processIncoming(StandinInSim::statePacket(StandinInSim::InGame) + QByteArray::fromHex("04030701")
        + QByteArray::fromHex("0403"));
    QCOMPARE(log, QStringList{ "STA" });
    // The stream went with the connection: a new one starts empty.
    link.processIncoming(QByteArray::fromHex("04030701"));
    QCOMPARE(log, (QStringList{ "STA", "TINY" }));
}

// Builds a stream of well-formed packets among malformed ones, and the log that
// it must produce.
static QByteArray randomStream(QRandomGenerator &rng, int count, bool badSizeBytes, QStringList *expected)
{
    // Every choice comes from the caller's generator, so a fixed seed gives the same stream on
    // each run. Each step adds to the stream and to the expected log together; a new case has to
    // keep the two in step.
    QByteArray stream;
    for (int i = 0; i < count; ++i) {
        switch (rng.bounded(10)) {
        case 0: {
            const bool inGame = rng.bounded(2);
            stream += StandinInSim::statePacket(inGame ? StandinInSim::InGame : StandinInSim::NotInGame);
            *expected << (inGame ? "STA 0001" : "STA 0000");
            break;
        }
        case 1: {
            // The last byte runs from 1 to 255 and is never 0, so this is never a keep-alive. Over
            // a socket the link would answer one instead of signalling it, and the expected line
            // would be missing.
            const QByteArray tiny = QByteArray::fromHex("0403") + char(rng.bounded(256)) + char(1 + rng.bounded(255));
            stream += tiny;
            *expected << "TINY " + tiny.toHex();
            break;
        }
        case 2: {
            const quint8 flags = quint8(rng.bounded(16));
            stream += StandinInSim::clickPacket(2, flags);
            *expected << QStringLiteral("CLICK 2 on 2 flags %1").arg(flags);
            break;
        }
        case 3: // click for nobody
            // The ids run from 3 to 252. The callers register only button 2, so nothing is
            // expected in the log.
            stream += StandinInSim::clickPacket(quint8(3 + rng.bounded(250)), 1);
            break;
        case 4: { // truncated: a known type shorter than its layout
            // Four to 24 bytes of type 5, all zero behind the header, so the flags read as zero
            // whether or not they are present.
            const int words = 1 + rng.bounded(6);
            QByteArray p(qsizetype(words) * 4, '\0');
            p[0] = char(words * 4);
            p[1] = char(5);
            stream += p;
            *expected << "STA 0000";
            break;
        }
        case 5: { // unknown type with random payload
            // At most 63 words, as 252 is the largest multiple of four that fits into the size
            // byte. The payload may look like packets itself; it must be passed over by size and
            // not searched.
            const int words = 1 + rng.bounded(63);
            QByteArray p(qsizetype(words) * 4, '\0');
            for (char &c : p)
                c = char(rng.bounded(256));
            p[0] = char(words * 4);
            quint8 type;
            // Draws again until the type is one the link does not handle. A type newly handled by
            // the link has to be added to this list, or the expected error will sometimes not
            // come.
            do
                type = quint8(rng.bounded(256));
            while (type == ISP_NONE || type == ISP_TINY || type == ISP_SMALL || type == ISP_STA || type == ISP_MSO
                || type == ISP_BTC || type == ISP_BFN || type == ISP_NPL || type == ISP_PLP || type == ISP_PLL
                || type == ISP_TOC || type == ISP_MCI);
            p[1] = char(type);
            stream += p;
            *expected << "ERR unhandled";
            break;
        }
        case 6: { // zero size bytes
            // One to three zeros, so what follows need not start at a multiple of four within the
            // stream.
            const int zeros = 1 + rng.bounded(3);
            stream += QByteArray(zeros, '\0');
            for (int z = 0; z < zeros; ++z)
                *expected << "ERR malformed";
            break;
        }
        case 7:
            stream += QByteArray::fromHex("04000000");
            *expected << "ERR malformed";
            break;
        case 8:
            if (badSizeBytes) {
                // Gives values from 1 to 239 that are never a multiple of four: the remainder is
                // 1, 2 or 3. Each is therefore a single stray byte with a single error.
                stream += char(1 + 4 * rng.bounded(60) + rng.bounded(3));
                *expected << "ERR malformed";
            }
            break;
        case 9: { // the player list
            const quint8 plid = quint8(1 + rng.bounded(40));
            if (rng.bounded(2)) {
                stream += StandinInSim::playerPacket(plid, StandinInSim::AI);
                *expected << QStringLiteral("NPL %1 type 2").arg(plid);
            } else {
                stream += StandinInSim::playerEventPacket(ISP_PLL, plid);
                *expected << QStringLiteral("PLL %1").arg(plid);
            }
            break;
        }
        }
    }
    return stream;
}

void tst_InSimComm::randomStreamInSlices()
{
    // One generator serves all the rounds, so the rounds differ from each other while the whole
    // test repeats exactly.
    QRandomGenerator rng(4242);
    for (int round = 0; round < 5; ++round) {
        InSimComm link;
        IS_BTN two(1, 0, 2, 0, ISB_CLICK, 0, 0, 0, 1, 1, "two", nullptr);
        link.registerButton(&two);
        SignalLog signalLog(link);
        signalLog.watch(two);

        QStringList expected;
        const QByteArray stream = randomStream(rng, 1000, true, &expected);
        // Slices of 1 to 300 bytes cut packets at arbitrary places or hold many at once. The last
        // slice may ask for more than is left, and mid() then returns the remainder.
        for (int pos = 0; pos < stream.size();) {
            const int slice = 1 + rng.bounded(300);
            link.processIncoming(stream.mid(pos, slice));
            pos += slice;
        }
        // Everything complete has been handled, stray bytes included: no
        // delivery is needed to push the rest through.
        QCOMPARE(signalLog.log, expected);
    }
}

void tst_InSimComm::randomStreamOverSocket()
{
    QRandomGenerator rng(777);
    InSimComm link;
    IS_BTN two(1, 0, 2, 0, ISB_CLICK, 0, 0, 0, 1, 1, "two", nullptr);
    link.registerButton(&two);
    SignalLog signalLog(link);
    signalLog.watch(two);
    // The link answers keep-alives here, so the stream must contain none, which is why the tiny
    // packets in it never have subtype 0.
    connectLink(link);
    TRY_VERIFY(standin->hasClient());

    QStringList expected;
    const QByteArray stream = randomStream(rng, 3000, false, &expected);
    for (int pos = 0; pos < stream.size();) {
        const int slice = 1 + rng.bounded(700);
        standin->sendRaw(stream.mid(pos, slice));
        pos += slice;
        // Both ends live in this thread. Running the event loop after roughly one slice in four
        // lets the link read while the stream is still being written, so it meets packets that are
        // only partly there.
        if (rng.bounded(4) == 0)
            QCoreApplication::processEvents();
    }
    // Waits for the number of lines first and compares the contents once after that. If lines are
    // missing, this ends after ten seconds.
    TRY_COMPARE_WITH_TIMEOUT(signalLog.log.size(), expected.size(), 10000);
    QCOMPARE(signalLog.log, expected);
}

void tst_InSimComm::registry()
{
    InSimComm link;
    IS_BTN plain(1, 0, 4, 0, ISB_LIGHT, 0, 0, 0, 1, 1, "label", nullptr);
    IS_BTN first(1, 0, 5, 0, ISB_CLICK, 0, 0, 0, 1, 1, "first", nullptr);
    IS_BTN second(1, 0, 5, 0, ISB_LIGHT | ISB_CLICK | 1, 0, 0, 0, 1, 1, "second", nullptr);
    IS_BTN other(1, 0, 6, 0, ISB_CLICK, 0, 0, 0, 1, 1, "other", nullptr);
    SignalLog signalLog(link);
    for (IS_BTN *button : { &plain, &first, &second, &other })
        signalLog.watch(*button);

    // Without ISB_CLICK a button can never be clicked, so registering it is refused.
    QVERIFY(!link.registerButton(&plain)); // not clickable
    QVERIFY(link.registerButton(&first));
    // The second button has the same ClickID, 5, and takes the place of the first. That counts as
    // success, not as a conflict.
    QVERIFY(link.registerButton(&second)); // replaces the first
    // Filed under its ClickID at registration: a later change of the id moves nothing.
    QVERIFY(link.registerButton(&other));
    other.ClickID = 7;

    // Of the five clicks only two arrive. 4 was refused, 7 is an id the button took on too late,
    // and 200 was never registered. The single line for 5 shows that only one of the two buttons
    // with that id was told.
    for (quint8 clickId : { 4, 5, 6, 7, 200 })
        link.processIncoming(StandinInSim::clickPacket(clickId, 1));
    QCOMPARE(signalLog.log, (QStringList{ "CLICK 5 on 5 flags 1", "CLICK 6 on 7 flags 1" }));
}

// Provides a main() with a QCoreApplication, whose event loop the sockets need, but no GUI. The
// moc output is included below because the class with Q_OBJECT is defined in a source file, not in
// a header.
QTEST_GUILESS_MAIN(tst_InSimComm)
#include "tst_insimcomm.moc"
