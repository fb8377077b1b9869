#include "app/namedsharedmemory.h"
#include "app/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "drivingsession.h"
#include "packets/packettype.h"
#include "programfixture.h"
#include "programundertest.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QTest>

#include <csignal>
#include <memory>

// The built program as a separate process, against the stand-in simulator on the
// fixed ports, read through the real shared block. The driving sessions are
// shared with the Windows program's test (DrivingSession).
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

    ProgramUnderTest *program = nullptr;
    ProgramFixture fixture;
};

void tst_EndToEnd::init()
{
    program = new ProgramUnderTest(this);
    fixture.setUp(*program);
}

void tst_EndToEnd::cleanup()
{
    delete program;
    fixture.tearDown();
}
void tst_EndToEnd::drivingSession()
{
    fixture.session().drive();
}

// What a driver meets in the real game: the panel in the local button area,
// hidden and recalled with SHIFT+B, a typed "/o cc" command answered on the
// driver's screen, and the view switched to another car.
void tst_EndToEnd::inTheRealGame()
{
    StandinInSim *standin = &fixture.standin();
    StandinOutGauge *outgauge = &fixture.outgauge();
    QVERIFY(program->startConnected(*standin));
    TRY_VERIFY(standin->initReceived());
    QCOMPARE(standin->initPacket().mid(6, 2).toHex(), QByteArray("0400")); // ISF_LOCAL
    standin->sendState(StandinInSim::InGame);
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
    QCOMPARE(fixture.status(), QString("Cruise: Hold 80 km/h"));

    // The view switches to another car: cruise goes off as with a pedal.
    car.plid = 2;
    car.speed = 30.0f;
    QVERIFY(outgauge->send(car));
    TRY_COMPARE(block().engaged, 0);
    TRY_COMPARE(fixture.status(), QString("Cruise: off"));
    QCOMPARE(block().targetSpeed, float(80.0 / double(3.6f)));

    // Anything else that starts with cc gets the usage; other programs' lines nothing.
    standin->sendTyped("ccw 80");
    standin->sendTyped("cc please");
    TRY_COMPARE(standin->localMessages().size(), 2);
    QVERIFY(standin->localMessages().last().startsWith("Tachyline: cc 80 holds 80 km/h"));
    QCOMPARE(block().engaged, 0);
    fixture.stop();
}

void tst_EndToEnd::withoutSimulator()
{
    fixture.session().withoutSimulator();
}

QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
