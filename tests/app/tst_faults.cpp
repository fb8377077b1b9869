// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/cruiseblockreader.h"
#include "block/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "drivingsession.h"
#include "packets/packettype.h"
#include "process/namedsharedmemory.h"
#include "programfixture.h"
#include "programundertest.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QTest>
#include <QUdpSocket>

#include <csignal>
#include <cstring>
#include <memory>
#include <unistd.h>

// What the simulator can do to the running program: come late, go away and come
// back, flood it, hold its port; and stop requests at awkward moments.
class tst_Faults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startedBeforeSimulator();
    void simulatorLeavesWhileEngaged();
    void flood();
    void telemetryPortHeld_data();
    void telemetryPortHeld();
    void stopTwiceInARow();
    void stopDuringFlood();

private:
    void stopProgram(int signal = SIGINT);

    ProgramUnderTest *program = nullptr;
    ProgramFixture fixture;
    StandinInSim *standin = nullptr;
    StandinOutGauge *telemetry = nullptr;
};

using LFSPackets::ISB_LMB;

void tst_Faults::init()
{
    program = new ProgramUnderTest(this);
    fixture.setUp(*program);
    standin = &fixture.standin();
    telemetry = &fixture.outgauge();
}

void tst_Faults::cleanup()
{
    delete program;
    fixture.tearDown();
}

void tst_Faults::stopProgram(int signal)
{
    QVERIFY(program->signal(signal));
    QVERIFY2(program->finished(0), program->console().constData());
    QVERIFY2(program->console().endsWith("OgComm disposed\n"), program->console().constData());
}

void tst_Faults::startedBeforeSimulator()
{
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("Cannot connect to InSim:"));
    // Sent until it arrives: the receiver binds only after the attempts.
    fixture.telemetry(5.5f);
    telemetry->stream(20);
    TRY_COMPARE_WITH_TIMEOUT(ProgramUnderTest::block().currentSpeed, 5.5f, 10000);
    telemetry->stopStreaming();

    // Long enough for a try in the background to fail unseen; while it waits the
    // program wakes once a try, not in a busy loop (that would be thousands).
    const qint64 switches = program->probe().contextSwitches();
    QTest::qWait(2500);
    QVERIFY2(program->probe().contextSwitches() - switches < 50,
        qPrintable(QStringLiteral("%1 context switches").arg(program->probe().contextSwitches() - switches)));
    QVERIFY(standin->listen(LFSComm::simulatorAddress(), LFSComm::insimPort));
    QVERIFY(program->waitForConsole("InSim connected.\n"));
    TRY_VERIFY(standin->initReceived());
    QCOMPARE(standin->interfaceName(), QString("Tachyline"));
    standin->sendState(StandinInSim::InGame);
    TRY_COMPARE(standin->screen().size(), 3);
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));

    stopProgram();
    QCOMPARE(program->console(),
        QByteArray(ProgramDriver::defaultsLine)
            + QByteArray("Waiting for InSim...\nCannot connect to InSim: \"Connection refused\"\nInSim connected.\n"
                         "OgComm disposed\n"));
    TRY_VERIFY(standin->closeRequested());
}

void tst_Faults::simulatorLeavesWhileEngaged()
{
    fixture.session().startEngaged(22.0f);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fixture.status(), QString("Cruise: Hold 79 km/h"));

    // The game quits: cruise goes off at once, whatever the telemetry does.
    standin->closeClient();
    QVERIFY(program->waitForConsole("InSim connection lost:"));
    const CruiseBlockReader::Reading off = ProgramUnderTest::block();
    QCOMPARE(off.engaged, 0);
    QCOMPARE(off.targetSpeed, 0.0f);
    telemetry->stopStreaming();
    fixture.telemetry(6.5f);
    telemetry->stream(20);
    TRY_COMPARE(ProgramUnderTest::block().currentSpeed, 6.5f);

    // It comes back (its InSim port stayed open): the panel returns, cruise off,
    // and a click is handled once.
    standin->forgetReceived();
    QVERIFY(program->waitForConsole("InSim connected.\nInSim connection lost: "
                                    "\"Remote host has unexpectedly closed connection.\"\nInSim connected.\n"));
    TRY_VERIFY(standin->hasClient());
    standin->sendState(StandinInSim::InGame);
    TRY_COMPARE(standin->screen().size(), 3);
    QCOMPARE(standin->screen().value(1).text, QString("Cruise: off"));
    standin->sendClick(3, ISB_LMB);
    VERIFY_ROUND_TRIP(*standin);
    QCOMPARE(fixture.status(), QString("Cruise: Hold 23 km/h"));
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3, 1 }));

    stopProgram();
}

// 100,000 InSim packets of every kind the program handles, and as many datagrams.
void tst_Faults::flood()
{
    QVERIFY(program->startConnected(*standin));
    VERIFY_ROUND_TRIP(*standin);
    const qint64 residentBefore = program->probe().residentKb();

    const QByteArray packets = StandinInSim::flood(100000);
    constexpr qsizetype chunk = qsizetype(64) * 1024;
    for (qsizetype pos = 0; pos < packets.size(); pos += chunk)
        standin->sendRaw(packets.mid(pos, chunk));
    StandinOutGauge::Car car;
    for (int i = 0; i < 100000; ++i) {
        car.speed = float(i % 1000);
        telemetry->send(car);
        if (i % 5000 == 0)
            QCoreApplication::processEvents(); // keep reading what the program answers
    }

    // Still answering, memory back near where it was, and the last speed arrives.
    // The answer waits behind the whole flood, which a sanitizer build takes a
    // while to work through.
    VERIFY_ROUND_TRIP_WITH_TIMEOUT(*standin, 60000);
    // Datagrams that found the receive queue full were dropped by the system;
    // the last one sent, once there is room, must be what the block holds.
    fixture.telemetry(123.25f);
    telemetry->stream(20);
    TRY_COMPARE_WITH_TIMEOUT(ProgramUnderTest::block().currentSpeed, 123.25f, 15000);
    telemetry->stopStreaming();
    QCOMPARE(fixture.status(), QString("Cruise: off"));
#ifndef __SANITIZE_ADDRESS__
    // AddressSanitizer keeps freed memory in quarantine, so resident memory says
    // nothing there; LeakSanitizer checks that build instead.
    const qint64 residentAfter = program->probe().residentKb();
    QVERIFY2(residentAfter < residentBefore + 4096,
        qPrintable(QStringLiteral("resident %1 kB before, %2 kB after").arg(residentBefore).arg(residentAfter)));
#else
    Q_UNUSED(residentBefore);
#endif

    stopProgram();
}

// Another program (a dashboard, say) holds the telemetry port.
void tst_Faults::telemetryPortHeld_data()
{
    QTest::addColumn<int>("holder");
    // Even a holder that would share the port gets no share of it.
    QTest::newRow("held alone") << int(DrivingSession::HoldsAlone);
    QTest::newRow("held, shared") << int(DrivingSession::WouldShare);
}

void tst_Faults::telemetryPortHeld()
{
    QFETCH(int, holder);
    fixture.session().telemetryPortHeld(DrivingSession::Holder(holder));
}

void tst_Faults::stopTwiceInARow()
{
    QVERIFY(program->startConnected(*standin));
    QVERIFY(program->signal(SIGTERM));
    stopProgram(SIGINT);
    QCOMPARE(program->console().count("OgComm disposed"), 1);
    TRY_VERIFY(standin->closeRequested());
}

void tst_Faults::stopDuringFlood()
{
    QVERIFY(program->startConnected(*standin));
    standin->sendRaw(StandinInSim::flood(50000));
    StandinOutGauge::Car car;
    for (int i = 0; i < 20000; ++i) {
        telemetry->send(car);
        if (i == 10000)
            QVERIFY(program->signal(SIGINT));
    }
    QVERIFY2(program->finished(0), program->console().constData());
    QVERIFY(program->console().endsWith("OgComm disposed\n"));
}

QTEST_GUILESS_MAIN(tst_Faults)
#include "tst_faults.moc"
