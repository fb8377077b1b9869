#include "app/namedsharedmemory.h"
#include "programundertest.h"
#include "standininsim.h"
#include "standinoutgauge.h"

#include <QTest>

#include <csignal>
#include <cstring>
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
    void withoutSimulator();

private:
    struct Block
    {
        float current = -1, target = -1;
        int engaged = -1;
        QByteArray reserved;
    };
    Block block() const;
    void stopProgram();
    void telemetry(float speed, float brake = 0, float clutch = 0);
    void sync();
    QString status() const { return standin->screen().value(1).text; }
    QByteArray buttonBytes(quint8 clickId, quint8 style, quint8 l, quint8 t, quint8 w, const QByteArray &text) const;

    ProgramUnderTest *program = nullptr;
    std::unique_ptr<StandinInSim> standin;
    std::unique_ptr<StandinOutGauge> outgauge;
    int syncs = 0;
};

void tst_EndToEnd::init()
{
    NamedSharedMemory::remove(NamedSharedMemory::cruiseBlockName);
    syncs = 0;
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

tst_EndToEnd::Block tst_EndToEnd::block() const
{
    Block b;
    const QByteArray bytes = ProgramUnderTest::block();
    if (bytes.size() != 12)
        return b;
    char raw[12];
    std::memcpy(raw, bytes.constData(), sizeof raw);
    std::memcpy(&b.current, raw, 4);
    std::memcpy(&b.target, raw + 4, 4);
    b.engaged = quint8(raw[8]);
    b.reserved = bytes.mid(9);
    return b;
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

void tst_EndToEnd::sync()
{
    standin->sendKeepAlive(quint8(++syncs));
    QTRY_COMPARE(standin->keepAliveAnswers(), syncs);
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
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("InSim connected.\n"));
    QTRY_VERIFY(standin->initReceived());
    QCOMPARE(standin->interfaceName(), QString("Tachyline"));
    QCOMPARE(block().engaged, 0);
    QCOMPARE(block().current, 0.0f);

    // In the game: the panel.
    standin->sendState(true, 0, 0);
    QTRY_COMPARE(standin->screen().size(), 3);
    QCOMPARE(standin->packets().at(0).toHex(), buttonBytes(1, 25, 20, 20, 40, "Cruise: off").toHex());
    QCOMPARE(standin->packets().at(1).toHex(), buttonBytes(2, 26, 20, 32, 19, "Resume/Accel").toHex());
    QCOMPARE(standin->packets().at(2).toHex(), buttonBytes(3, 26, 41, 32, 19, "Set/Coast").toHex());

    telemetry(22.0f);
    QTRY_COMPARE(block().current, 22.0f);

    standin->sendClick(3, 1); // Set
    QTRY_COMPARE(status(), QString("Cruise: Hold 79 km/h"));
    QCOMPARE(standin->packets().last().toHex(), buttonBytes(1, 25, 20, 20, 40, "Cruise: Hold 79 km/h").toHex());
    QCOMPARE(block().engaged, 1);
    QCOMPARE(block().target, 22.0f);

    standin->sendClick(3, 2); // Coast, right button
    QTRY_COMPARE(status(), QString("Cruise: Hold 69 km/h"));
    const float coasted = 22.0f - 2.7778f;
    QCOMPARE(block().target, coasted);

    standin->sendClick(2, 1); // Accel
    const float accelerated = coasted + 0.2778f;
    QTRY_COMPARE(status(), QString("Cruise: Hold 70 km/h"));
    QCOMPARE(block().target, accelerated);

    // The brake drops the cruise, in the block at once; that datagram's speed is not stored.
    telemetry(21.0f, 0.7f);
    QTRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(block().engaged, 0);
    QCOMPARE(block().current, 22.0f);
    QCOMPARE(block().target, accelerated);
    telemetry(20.0f);
    QTRY_COMPARE(block().current, 20.0f);

    standin->sendClick(2, 1); // Resume
    QTRY_COMPARE(status(), QString("Cruise: Hold 70 km/h"));
    QCOMPARE(block().engaged, 1);
    QCOMPARE(block().target, accelerated);

    // Qualifying: off at once, and Set is refused.
    standin->sendState(true, 2, 0);
    QTRY_COMPARE(status(), QString("Cruise: off"));
    QCOMPARE(block().engaged, 0);
    QCOMPARE(block().target, 0.0f);
    const int sent = standin->packets().size();
    standin->sendClick(3, 1);
    sync();
    QCOMPARE(standin->packets().size(), sent + 1); // only the keep-alive answer

    // Leaving the game clears the panel.
    standin->sendState(false, 0, 0);
    QTRY_COMPARE(standin->clearRequests(), 1);
    QCOMPARE(standin->packets().last().toHex(), QByteArray("082a000100000000"));
    QVERIFY(standin->screen().isEmpty());
    QCOMPARE(block().reserved, QByteArray(3, '\0'));

    stopProgram();
    QCOMPARE(program->console(), QByteArray("Waiting for InSim...\nInSim connected.\nOgComm disposed\n"));
    QTRY_VERIFY(standin->closeRequested());
    QCOMPARE(standin->rawBytes().right(4).toHex(), QByteArray("04030002"));
    QTRY_VERIFY(!standin->hasClient());
}

void tst_EndToEnd::withoutSimulator()
{
    QVERIFY(program->start());
    QVERIFY(program->waitForConsole("Cannot connect to InSim:"));
    QCOMPARE(program->console(), QByteArray("Waiting for InSim...\nCannot connect to InSim: \"Connection refused\"\n"));

    // The telemetry still reaches the block (once the receiver is bound).
    QTRY_VERIFY_WITH_TIMEOUT((telemetry(12.5f), block().current == 12.5f), 10000);
    QCOMPARE(block().engaged, 0);
    QCOMPARE(block().target, 0.0f);

    stopProgram();
    QVERIFY(program->console().endsWith("OgComm disposed\n"));
}

QTEST_GUILESS_MAIN(tst_EndToEnd)
#include "tst_endtoend.moc"
