#include "app/namedsharedmemory.h"
#include "programundertest.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QTest>

#include <csignal>
#include <memory>

// The built program as a separate process, against the stand-in simulator on the
// fixed ports, read through the real shared block.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void drivingSession();
    void inTheRealGame();
    void withoutSimulator();

private:
    static CruiseBlockReader::Reading block() { return ProgramUnderTest::block(); }
    void stopProgram();
    void telemetry(float speed, float brake = 0, float clutch = 0);
    QString status() const { return standin->screen().value(1).text; }
    QByteArray buttonBytes(quint8 clickId, quint8 style, quint8 l, quint8 t, quint8 w, const QByteArray &text) const;

    ProgramUnderTest *program = nullptr;
    std::unique_ptr<StandinInSim> standin;
    std::unique_ptr<StandinOutGauge> outgauge;
};

void tst_EndToEnd::init()
{
    NamedSharedMemory::remove(NamedSharedMemory::cruiseBlockName);
    program = new ProgramUnderTest(this);
    standin = std::make_unique<StandinInSim>();
    outgauge = std::make_unique<StandinOutGauge>(QHostAddress::LocalHost, 30000);
}

void tst_EndToEnd::cleanup()
{
    delete program;
    standin.reset();
    outgauge.reset();
    NamedSharedMemory::remove(NamedSharedMemory::cruiseBlockName);
}

void tst_EndToEnd::stopProgram()
{
    QVERIFY(program->signal(SIGINT));
    QVERIFY2(program->finished(0), program->console().constData());
}

void tst_EndToEnd::telemetry(float speed, float brake, float clutch)
{
    StandinOutGauge::Car car;
    car.speed = speed;
    car.brake = brake;
    car.clutch = clutch;
    QVERIFY(outgauge->send(car));
}

QByteArray tst_EndToEnd::buttonBytes(
    quint8 clickId, quint8 style, quint8 l, quint8 t, quint8 w, const QByteArray &text) const
{
    const int field = (text.size() / 4 + 1) * 4;
    QByteArray b;
    b += char(12 + field);
    b += char(45);
    b += char(1); // ReqI
    b += char(0); // UCID
    b += char(clickId);
    b += char(0); // Inst
    b += char(style);
    b += char(0); // TypeIn
    b += char(l);
    b += char(t);
    b += char(w);
    b += char(10);
    return b + text + QByteArray(field - text.size(), '\0');
}

void tst_EndToEnd::drivingSession()
{
    QVERIFY(program->startConnected(*standin));
    TRY_VERIFY(standin->initReceived());
    QCOMPARE(standin->interfaceName(), QString("Tachyline"));
    QCOMPARE(ProgramUnderTest::blockBytes(), QByteArray(12, '\0'));

    // In the game: the panel.
    standin->sendState(true, 0, 0);
    TRY_COMPARE(standin->screen().size(), 3);
    QCOMPARE(standin->packets().at(0).toHex(), buttonBytes(1, 25, 20, 20, 40, "Cruise: off").toHex());
    QCOMPARE(standin->packets().at(1).toHex(), buttonBytes(2, 26, 20, 32, 19, "Resume/Accel").toHex());
    QCOMPARE(standin->packets().at(2).toHex(), buttonBytes(3, 26, 41, 32, 19, "Set/Coast").toHex());

    telemetry(22.0f);
    TRY_COMPARE(block().currentSpeed, 22.0f);

    standin->sendClick(3, 1); // Set
    TRY_COMPARE(status(), QString("Cruise: Hold 79 km/h"));
    QCOMPARE(standin->packets().last().toHex(), buttonBytes(1, 25, 20, 20, 40, "Cruise: Hold 79 km/h").toHex());
    QCOMPARE(block().engaged, 1);
    QCOMPARE(block().targetSpeed, 22.0f);

    standin->sendClick(3, 2); // Coast, right button
    TRY_COMPARE(status(), QString("Cruise: Hold 69 km/h"));
    const float coasted = 22.0f - 2.7778f;
    QCOMPARE(block().targetSpeed, coasted);

    standin->sendClick(2, 1); // Accel
    const float accelerated = coasted + 0.2778f;
    TRY_COMPARE(status(), QString("Cruise: Hold 70 km/h"));
    QCOMPARE(block().targetSpeed, accelerated);

    // The brake drops the cruise, in the block at once; that datagram's speed is not stored.
    telemetry(21.0f, 0.7f);
    TRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(block().engaged, 0);
    QCOMPARE(block().currentSpeed, 22.0f);
    QCOMPARE(block().targetSpeed, accelerated);
    telemetry(20.0f);
    TRY_COMPARE(block().currentSpeed, 20.0f);

    standin->sendClick(2, 1); // Resume
    TRY_COMPARE(status(), QString("Cruise: Hold 70 km/h"));
    QCOMPARE(block().engaged, 1);
    QCOMPARE(block().targetSpeed, accelerated);

    // Qualifying: off at once, and Set is refused.
    standin->sendState(true, 2, 0);
    TRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(block().engaged, 0);
    QCOMPARE(block().targetSpeed, 0.0f);
    const int sent = standin->packets().size();
    standin->sendClick(3, 1);
    VERIFY_ROUND_TRIP(*standin);
    QCOMPARE(standin->packets().size(), sent + 1); // only the keep-alive answer

    // Leaving the game clears the panel.
    standin->sendState(false, 0, 0);
    TRY_COMPARE(standin->clearRequests(), 1);
    QCOMPARE(standin->packets().last().toHex(), QByteArray("082a000100000000"));
    QVERIFY(standin->screen().isEmpty());
    QCOMPARE(ProgramUnderTest::blockBytes().mid(9), QByteArray(3, '\0'));

    stopProgram();
    QCOMPARE(program->console(), QByteArray("Waiting for InSim...\nInSim connected.\nOgComm disposed\n"));
    TRY_VERIFY(standin->closeRequested());
    QCOMPARE(standin->rawBytes().right(4).toHex(), QByteArray("04030002"));
    TRY_VERIFY(!standin->hasClient());
}

// What a driver meets in the real game: the panel in the local button area,
// hidden and recalled with SHIFT+B, a typed "/o cc" command answered on the
// driver's screen, and the view switched to another car.
void tst_EndToEnd::inTheRealGame()
{
    QVERIFY(program->startConnected(*standin));
    TRY_VERIFY(standin->initReceived());
    QCOMPARE(standin->initPacket().mid(6, 2).toHex(), QByteArray("0400")); // ISF_LOCAL
    standin->sendState(true, 0, 0);
    TRY_COMPARE(standin->screen().size(), 3);
    StandinOutGauge::Car car;
    car.speed = 20.0f;
    QVERIFY(outgauge->send(car));
    outgauge->stream(50); // as the game sends it while driven
    TRY_COMPARE(block().currentSpeed, 20.0f);

    // SHIFT+B: the panel goes; a command still works, and puts no button back.
    standin->hideButtons();
    standin->sendTyped("cc 80");
    TRY_COMPARE(standin->localMessages(), QStringList{ "Tachyline: holding 80 km/h" });
    QCOMPARE(block().engaged, 1);
    QCOMPARE(block().targetSpeed, float(80.0 / double(3.6f)));
    VERIFY_ROUND_TRIP(*standin);
    QVERIFY(standin->screen().isEmpty());
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3 }));

    // SHIFT+B again: the whole panel, with the held speed.
    standin->requestButtons();
    TRY_COMPARE(standin->screen().size(), 3);
    QCOMPARE(status(), QString("Cruise: Hold 80 km/h"));

    // The view switches to another car: cruise goes off as with a pedal.
    car.plid = 2;
    car.speed = 30.0f;
    QVERIFY(outgauge->send(car));
    TRY_COMPARE(block().engaged, 0);
    TRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(block().targetSpeed, float(80.0 / double(3.6f)));

    // Anything else that starts with cc gets the usage; other programs' lines nothing.
    standin->sendTyped("ccw 80");
    standin->sendTyped("cc please");
    TRY_COMPARE(standin->localMessages().size(), 2);
    QVERIFY(standin->localMessages().last().startsWith("Tachyline: cc 80 holds 80 km/h"));
    QCOMPARE(block().engaged, 0);
    stopProgram();
}

void tst_EndToEnd::withoutSimulator()
{
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("Cannot connect to InSim:"));
    QCOMPARE(program->console(), QByteArray("Waiting for InSim...\nCannot connect to InSim: \"Connection refused\"\n"));

    // The telemetry still reaches the block (once the receiver is bound).
    TRY_VERIFY_WITH_TIMEOUT((telemetry(12.5f), block().currentSpeed == 12.5f), 10000);
    QCOMPARE(block().engaged, 0);
    QCOMPARE(block().targetSpeed, 0.0f);

    stopProgram();
    QVERIFY(program->console().endsWith("OgComm disposed\n"));
}

QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
