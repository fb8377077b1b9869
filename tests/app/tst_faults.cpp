#include "app/namedsharedmemory.h"
#include "programundertest.h"
#include "standininsim.h"
#include "standinoutgauge.h"

#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>

// What the simulator can do to the running program: go away, flood it, hold its
// port; and stop requests at awkward moments.
class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void simulatorGoesAway();
    void flood();
    void telemetryPortHeld();
    void stopDuringConnectionAttempts();
    void stopTwiceInARow();
    void stopDuringFlood();

private:
    void stopProgram(int signal = SIGINT);
    void sync();

    ProgramUnderTest *program = nullptr;
    std::unique_ptr<StandinInSim> standin;
    int syncs = 0;
    int keepAlivesSent = 0;
};

void tst_Faults::init()
{
    NamedSharedMemory::remove(NamedSharedMemory::cruiseBlockName);
    syncs = 0;
    keepAlivesSent = 0;
    program = new ProgramUnderTest(this);
    standin = std::make_unique<StandinInSim>();
}

void tst_Faults::cleanup()
{
    delete program;
    standin.reset();
    NamedSharedMemory::remove(NamedSharedMemory::cruiseBlockName);
}

void tst_Faults::stopProgram(int signal)
{
    QVERIFY(program->signal(signal));
    QVERIFY2(program->finished(0), program->console().constData());
    QVERIFY2(program->console().endsWith("OgComm disposed\n"), program->console().constData());
}

// Waits until the program has answered every keep-alive sent so far, which it
// does in stream order: everything before has been handled.
void tst_Faults::sync()
{
    standin->sendKeepAlive(quint8(++syncs));
    ++keepAlivesSent;
    QTRY_COMPARE_WITH_TIMEOUT(standin->keepAliveAnswers(), keepAlivesSent, 15000);
}

void tst_Faults::simulatorGoesAway()
{
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("InSim connected."));
    standin->sendState(true, 0, 0);
    QTRY_COMPARE(standin->screen().size(), 3);

    standin->closeClient();
    QTRY_VERIFY(!standin->hasClient());
    standin.reset();

    StandinOutGauge telemetry(QHostAddress::LocalHost, 30000);
    StandinOutGauge::Car car;
    car.speed = 5.5f;
    QVERIFY(telemetry.send(car));
    QTRY_COMPARE(ProgramUnderTest::blockSpeed(), 5.5f);

    // No busy loop on the dead connection: a second of wall time costs next to no CPU.
    const qint64 before = program->cpuTicks();
    QTest::qWait(1000);
    const qint64 spent = program->cpuTicks() - before;
    QVERIFY2(spent < sysconf(_SC_CLK_TCK) / 4, qPrintable(QStringLiteral("%1 ticks in 1 s").arg(spent)));

    // A simulator that comes back is not reconnected to; telemetry goes on.
    standin = std::make_unique<StandinInSim>();
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    car.speed = 6.5f;
    QVERIFY(telemetry.send(car));
    QTRY_COMPARE(ProgramUnderTest::blockSpeed(), 6.5f);
    QVERIFY(!standin->hasClient());
    QCOMPARE(program->process().state(), QProcess::Running);

    stopProgram();
    QCOMPARE(program->console(), QByteArray("Waiting for InSim...\nInSim connected.\nOgComm disposed\n"));
}

// 100,000 InSim packets of every kind the program handles, and as many datagrams.
static QByteArray insimFlood(int count)
{
    QByteArray flood;
    flood.reserve(count * 10);
    flood += StandinInSim::statePacket(true, 0, 0);
    for (int i = 1; i < count; ++i) {
        switch (i % 5) {
        case 0: flood += StandinInSim::statePacket(true, 0, 0); break;
        case 1: flood += QByteArray::fromHex("04030000"); break; // keep-alive
        case 2: flood += StandinInSim::clickPacket(1, 1); break; // status: off
        case 3: flood += QByteArray::fromHex("0804000100000001"); break; // small
        case 4: flood += QByteArray::fromHex("04ff0000"); break; // unknown type
        }
    }
    return flood;
}

void tst_Faults::flood()
{
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("InSim connected."));
    QTRY_VERIFY(standin->hasClient());
    sync();
    const qint64 residentBefore = program->residentKb();

    const QByteArray packets = insimFlood(100000);
    keepAlivesSent += 20000;
    for (int pos = 0; pos < packets.size(); pos += 64 * 1024)
        standin->sendRaw(packets.mid(pos, 64 * 1024));
    StandinOutGauge telemetry(QHostAddress::LocalHost, 30000);
    StandinOutGauge::Car car;
    for (int i = 0; i < 100000; ++i) {
        car.speed = float(i % 1000);
        telemetry.send(car);
        if (i % 5000 == 0)
            QCoreApplication::processEvents(); // keep reading what the program answers
    }

    // Still answering, memory back near where it was, and the last speed arrives.
    sync();
    // Datagrams that found the receive queue full were dropped by the system;
    // the last one sent, once there is room, must be what the block holds.
    car.speed = 123.25f;
    QTRY_VERIFY_WITH_TIMEOUT((telemetry.send(car), ProgramUnderTest::blockSpeed() == 123.25f), 15000);
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine, so resident memory says
    // nothing there; LeakSanitizer checks that build instead.
    const qint64 residentAfter = program->residentKb();
    QVERIFY2(residentAfter < residentBefore + 4096,
        qPrintable(QStringLiteral("resident %1 kB before, %2 kB after").arg(residentBefore).arg(residentAfter)));
#else
    Q_UNUSED(residentBefore);
#endif

    stopProgram();
}

void tst_Faults::telemetryPortHeld()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 30000, QAbstractSocket::DontShareAddress));
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("InSim connected."));
    standin->sendState(true, 0, 0);
    QTRY_COMPARE(standin->screen().size(), 3);
    standin->sendClick(1, 2);
    sync();
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
    stopProgram();
    QTRY_VERIFY(standin->closeRequested());
}

void tst_Faults::stopDuringConnectionAttempts()
{
    // Nothing listens: the attempts fail fast, and a stop sent at once is honoured
    // as soon as they are over.
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("Waiting for InSim..."));
    stopProgram();
    QCOMPARE(program->console(),
        QByteArray("Waiting for InSim...\nCannot connect to InSim: \"Connection refused\"\nOgComm disposed\n"));
}

void tst_Faults::stopTwiceInARow()
{
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("InSim connected."));
    QVERIFY(program->signal(SIGTERM));
    stopProgram(SIGINT);
    QCOMPARE(program->console().count("OgComm disposed"), 1);
    QTRY_VERIFY(standin->closeRequested());
}

void tst_Faults::stopDuringFlood()
{
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("InSim connected."));
    QTRY_VERIFY(standin->hasClient());
    standin->sendRaw(insimFlood(50000));
    StandinOutGauge telemetry(QHostAddress::LocalHost, 30000);
    StandinOutGauge::Car car;
    for (int i = 0; i < 20000; ++i) {
        telemetry.send(car);
        if (i == 10000)
            QVERIFY(program->signal(SIGINT));
    }
    QVERIFY2(program->finished(0), program->console().constData());
    QVERIFY(program->console().endsWith("OgComm disposed\n"));
}

QTEST_GUILESS_MAIN(tst_Faults)
#include "tst_faults.moc"
