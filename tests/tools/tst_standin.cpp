// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/sharedcruiseblock.h"
#include "packets/packettype.h"
#include "process/namedsharedmemory.h"
#include "runrecorder.h"
#include "simulatedcar.h"
#include "standininsim.h"
#include "standinpedal.h"
#include "standinworld.h"

#include <QTcpSocket>
#include <QTest>

#include <cmath>
#include <cstring>

// The stand-in's cars and the pedal program's controller linked into it,
// against a block of a test name; its round trip, which the tests rely on to
// know that the program has caught up.
class tst_Standin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void carObeysPedals_data();
    void carObeysPedals();
    void pedalSettles_data();
    void pedalSettles();
    void pedalLeavesTheDriversThrottleWhenOff();
    void pedalLetsGoWhenTheBeatStops();
    void pictureHasTheRun();
    void aheadOnTheLiveLine_data();
    void aheadOnTheLiveLine();
    void nextLineOnTheLiveLine_data();
    void nextLineOnTheLiveLine();
    void roundTripSaysWhatDidNotComeBack_data();
    void roundTripSaysWhatDidNotComeBack();
    void answersThePlayerList();

private:
    void publish(float target, int engaged);
    std::string name;
    unsigned char *view = nullptr;
};

void tst_Standin::init()
{
    name = "tachyline-standin-test-" + std::to_string(QCoreApplication::applicationPid());
    NamedSharedMemory block(name, cruiseBlockSize);
    QVERIFY(block.createOrOpen());
    view = static_cast<unsigned char *>(block.map());
    QVERIFY(view);
}

void tst_Standin::cleanup()
{
    NamedSharedMemory::remove(name);
}

void tst_Standin::publish(float target, int engaged)
{
    std::memcpy(view + 4, &target, 4);
    view[8] = quint8(engaged);
}

void tst_Standin::carObeysPedals_data()
{
    QTest::addColumn<QString>("model");
    for (const SimulatedCar::Model &model : SimulatedCar::models())
        QTest::newRow(qPrintable(model.name)) << model.name;
}

void tst_Standin::carObeysPedals()
{
    QFETCH(QString, model);
    SimulatedCar car(SimulatedCar::model(model));
    QCOMPARE(car.model().name, model);
    car.throttle = 1.0f;
    for (int i = 0; i < 500; ++i)
        car.step(0.01f);
    QVERIFY2(car.speed > 15.0f && car.speed < 40.0f, qPrintable(QString::number(car.speed)));
    const float fast = car.speed;
    car.throttle = 0.0f;
    car.step(0.1f);
    QVERIFY(car.speed < fast); // engine braking and drag
    const double coasting = car.acceleration();
    car.grade = 0.06;
    QVERIFY(car.acceleration() < coasting - 0.5); // a climb slows it more
    QVERIFY(car.holdingThrottle(double(car.speed)) > SimulatedCar(car.model()).holdingThrottle(double(car.speed)));
    car.grade = 0.0;
    car.brake = 1.0f;
    for (int i = 0; i < 1000; ++i)
        car.step(0.01f);
    QCOMPARE(car.speed, 0.0f); // never backwards
}

// clang-format off
void tst_Standin::pedalSettles_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("target");

    QTest::newRow("hold") << 22.3f << 22.3f;
    QTest::newRow("10 km/h up") << 22.3f << 25.1f;
    QTest::newRow("10 km/h down") << 25.1f << 22.3f;
    QTest::newRow("resume from 60 km/h to 80") << 16.7f << 22.3f;
    QTest::newRow("slow target") << 10.0f << 3.1f;
}
// clang-format on

// The bound the scripted session relies on: within 0.5 m/s eight seconds
// after the change, and staying there, the driver's foot off the pedal.
void tst_Standin::pedalSettles()
{
    QFETCH(float, from);
    QFETCH(float, target);

    publish(target, 1);
    StandinPedal pedal(name);
    QVERIFY(pedal.attach());
    SimulatedCar car;
    car.speed = from;
    for (int tick = 0; tick < 1100; ++tick) {
        std::memcpy(view, &car.speed, 4); // the speed, as Tachyline passes it on from the telemetry
        ++view[10]; // a Tachyline that lives
        const float throttle = pedal.carry(0.0f, 0.01f);
        QVERIFY(throttle >= 0.0f && throttle <= 1.0f);
        QVERIFY(pedal.holding());
        car.throttle = throttle;
        car.step(0.01f);
        if (tick >= 800)
            QVERIFY2(std::fabs(car.speed - target) < 0.5f,
                qPrintable(QStringLiteral("%1 m/s at %2 s").arg(car.speed).arg(tick / 100.0)));
    }
}

void tst_Standin::pedalLeavesTheDriversThrottleWhenOff()
{
    publish(22.0f, 0);
    StandinPedal pedal(name);
    QVERIFY(pedal.attach());
    QCOMPARE(pedal.carry(0.3f, 0.01f), 0.3f);
    QVERIFY(!pedal.holding());

    StandinPedal nowhere("tachyline-no-such-block");
    QVERIFY(!nowhere.attach());
    QCOMPARE(nowhere.carry(0.4f, 0.01f), 0.4f);
}

// Tachyline frozen or killed with engaged 1 in the block: the beat stands
// still, and after half a second of it the pedal lets go; it takes the
// throttle again once the beat moves.
void tst_Standin::pedalLetsGoWhenTheBeatStops()
{
    publish(22.0f, 1);
    StandinPedal pedal(name);
    QVERIFY(pedal.attach());
    int held = 0;
    for (; held < 100 && (pedal.carry(0.0f, 0.01f), pedal.holding()); ++held) { }
    QCOMPARE(held, 50); // 0.5 s of ticks
    QVERIFY(pedal.lettingGo());
    QCOMPARE(pedal.carry(0.1f, 0.01f), 0.1f); // the driver's own
    ++view[10];
    QCOMPARE(pedal.carry(0.0f, 0.01f), 0.0f); // taken up where his foot is
    QVERIFY(pedal.holding());
    QVERIFY(!pedal.lettingGo());
    QVERIFY(pedal.carry(0.0f, 0.01f) > 0.0f); // and held from there
}

void tst_Standin::pictureHasTheRun()
{
    RunRecorder run;
    for (int i = 0; i <= 100; ++i)
        run.add({ i * 0.1, 20.0f + i * 0.01f, 22.0f, i > 50, 0.3f, i == 70 ? 1.0f : 0.0f, 0.0f, i > 80 ? 2.0 : -1.0 });
    const QString svg = run.svg();
    QVERIFY(svg.startsWith("<svg "));
    QVERIFY(svg.trimmed().endsWith("</svg>"));
    QCOMPARE(svg.count("<polyline"), 7); // speed, held speed, engaged, the pedals, the gap
    QVERIFY(svg.contains(">gap 0-4 s<"));
    QVERIFY(svg.contains(">80 km/h<")); // the scale covers the held 79 km/h
}

void tst_Standin::aheadOnTheLiveLine_data()
{
    QTest::addColumn<double>("metres"); // where player 2 is put, from the driver; NaN: not put
    QTest::addColumn<bool>("aside");
    QTest::addColumn<QString>("said");

    QTest::newRow("not on the circuit") << qQNaN() << false << "";
    QTest::newRow("80 m on in the line, the driver standing") << 80.0 << false << "player 2 75 m ahead";
    QTest::newRow("moved aside") << 80.0 << true << "player 2 aside";
    QTest::newRow("passed through, 20 m back") << -20.0 << false << "player 2 behind";
}

// A driver who drove through player 2 reads that it is behind, not aside.
void tst_Standin::aheadOnTheLiveLine()
{
    QFETCH(double, metres);
    QFETCH(bool, aside);
    QFETCH(QString, said);

    StandinWorld::Options options;
    options.blockName = QString::fromStdString(name);
    StandinWorld world(options);
    if (!qIsNaN(metres))
        world.putAhead(60.0f, metres);
    if (aside)
        world.moveAside();
    QCOMPARE(world.aheadSummary(), said);
}

void tst_Standin::nextLineOnTheLiveLine_data()
{
    QTest::addColumn<double>("metres"); // where player 3 is put, from the driver
    QTest::addColumn<QString>("said");
    QTest::newRow("60 m on") << 60.0 << "player 3 60 m on";
    QTest::newRow("passed, 20 m back") << -20.0 << "player 3 20 m behind";
}

// Player 3 once passed is behind, not a negative distance on.
void tst_Standin::nextLineOnTheLiveLine()
{
    QFETCH(double, metres);
    QFETCH(QString, said);

    StandinWorld::Options options;
    options.blockName = QString::fromStdString(name);
    StandinWorld world(options);
    QCOMPARE(world.nextLineSummary(), QString());
    world.putInNextLine(40.0f, metres);
    QCOMPARE(world.nextLineSummary(), said);
}

namespace {
// A program at the other end of the InSim link that answers keep-alives with
// the ReqI it was given, with ReqI 0, or not at all.
class KeepAliveAnswerer : public QTcpSocket
{
public:
    enum Answer { Echo, Zero, Silent };

    KeepAliveAnswerer(quint16 port, Answer answer)
        : how(answer)
    {
        connect(this, &QTcpSocket::readyRead, this, &KeepAliveAnswerer::answer);
        connectToHost(QHostAddress::LocalHost, port);
        // The init packet, as the program sends it first.
        write(QByteArray::fromHex("2c01") + QByteArray(42, '\0'));
    }
    int keepAlivesSeen = 0;

private:
    void answer()
    {
        const QByteArray bytes = readAll();
        for (int at = 0; at + 4 <= bytes.size(); at += 4) {
            ++keepAlivesSeen;
            if (how != Silent)
                write(QByteArray::fromHex("0403") + char(how == Echo ? bytes.at(at + 2) : 0) + char(0));
        }
    }
    Answer how;
};
} // namespace

// clang-format off
void tst_Standin::roundTripSaysWhatDidNotComeBack_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("failure");

    QTest::newRow("answered") << int(KeepAliveAnswerer::Echo) << QString();
    QTest::newRow("answered with ReqI 0") << int(KeepAliveAnswerer::Zero)
        << "the keep-alive with ReqI 1 got no answer with that ReqI within 300 ms; the last answer had ReqI 0";
    QTest::newRow("not answered") << int(KeepAliveAnswerer::Silent)
        << "the keep-alive with ReqI 1 got no answer within 300 ms";
}
// clang-format on

void tst_Standin::roundTripSaysWhatDidNotComeBack()
{
    QFETCH(int, answer);
    QFETCH(QString, failure);

    StandinInSim standin;
    QVERIFY(standin.listen(QHostAddress::LocalHost, 0));
    {
        KeepAliveAnswerer program(standin.port(), KeepAliveAnswerer::Answer(answer));
        QVERIFY(QTest::qWaitFor([&] { return standin.initReceived(); }));
        QCOMPARE(standin.roundTrip(300), failure.isEmpty());
        QCOMPARE(standin.roundTripFailure(), failure);
        QCOMPARE(program.keepAlivesSeen, 1);

        // A broken link is not waited on again: nothing more is sent.
        QCOMPARE(standin.roundTrip(300), failure.isEmpty());
        QCOMPARE(standin.roundTripFailure(), failure);
        QTest::qWait(50);
        QCOMPARE(program.keepAlivesSeen, failure.isEmpty() ? 2 : 1);
        program.abort();
        QVERIFY(QTest::qWaitFor([&] { return !standin.hasClient(); }));
    }

    // The next connection is a new link.
    KeepAliveAnswerer next(standin.port(), KeepAliveAnswerer::Echo);
    QVERIFY(QTest::qWaitFor([&] { return standin.initReceived() && standin.hasClient(); }));
    QVERIFY(standin.roundTrip(300));
    QCOMPARE(standin.roundTripFailure(), QString());

    standin.stopListening();
    QVERIFY(!standin.roundTrip(300));
    QVERIFY2(standin.roundTripFailure().startsWith("no program was connected to answer the keep-alive with ReqI "),
        qPrintable(standin.roundTripFailure()));
}

// Asked for its players, the stand-in sends one IS_NPL each with the request's
// ReqI, as the game does, and none once its list has been cleared.
void tst_Standin::answersThePlayerList()
{
    StandinInSim standin;
    standin.setPlayers({ { 1, StandinInSim::Local }, { 2, StandinInSim::Remote } });
    QVERIFY(standin.listen(QHostAddress::LocalHost, 0));
    QTcpSocket program;
    program.connectToHost(QHostAddress::LocalHost, standin.port());
    QVERIFY(program.waitForConnected(3000));
    program.write(QByteArray::fromHex("2c01") + QByteArray(42, '\0')); // an init packet
    program.write(StandinInSim::tinyPacket(LFSPackets::TINY_NPL, 9));
    constexpr qsizetype nplSize = 76;
    QByteArray answer;
    QVERIFY(QTest::qWaitFor([&] { return (answer += program.readAll()).size() >= 2 * nplSize; }));
    QCOMPARE(qsizetype(answer.size()), 2 * nplSize);
    for (qsizetype i = 0; i < 2; ++i) {
        const QByteArray npl = answer.mid(i * nplSize, nplSize);
        QCOMPARE(npl.left(4), QByteArray::fromHex("4c1509") + char(i + 1)); // Size, type, ReqI, PLID
        QCOMPARE(int(quint8(npl.at(5))), i == 0 ? 0 : int(LFSPackets::PTYPE_REMOTE));
    }
    QCOMPARE(standin.playerListRequests(), 1);

    standin.sendPlayersCleared();
    QVERIFY(QTest::qWaitFor([&] { return (answer = program.readAll()).size() >= 4; }));
    QCOMPARE(answer.toHex(), StandinInSim::tinyPacket(LFSPackets::TINY_CLR).toHex());
    program.write(StandinInSim::tinyPacket(LFSPackets::TINY_NPL, 10));
    QVERIFY(QTest::qWaitFor([&] { return standin.playerListRequests() == 2; }));
    QTest::qWait(50);
    QVERIFY(program.readAll().isEmpty());
}

QTEST_GUILESS_MAIN(tst_Standin)
#include "tst_standin.moc"
