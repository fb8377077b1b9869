// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STANDINWORLD_H
#define STANDINWORLD_H

#include "block/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "roadlayout.h"
#include "runrecorder.h"
#include "simulatedcar.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "standinpedal.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The simulator as the stand-in plays it: the InSim server, the car, its
// OutGauge stream at a steady rate and the pedal program's controller, ticking together.
class StandinWorld : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int rate = 100; // OutGauge datagrams per second
        bool withId = false; // 96-byte datagrams
        bool mph = false; // the driver's unit in the game, as the datagrams say
        quint16 insimPort = LFSComm::insimPort;
        quint16 outgaugePort = LFSComm::outgaugePort;
        QString blockName = QString::fromLatin1(cruiseBlockName);
        QString car = SimulatedCar::light().name; // one of SimulatedCar's models
    };

    explicit StandinWorld(const Options &options, QObject *parent = nullptr);

    bool listen(QString *error);
    // Opens or closes the simulator's InSim port, as when the game quits and comes back.
    bool setInSimOpen(bool open);
    bool inSimOpen() const { return server.isListening(); }
    void startTicking();

    // The driver's own pedals; while cruise is engaged the pedal program's
    // controller carries the larger of his throttle and the cruise's.
    float driverThrottle = 0.0f;
    float driverBrake = 0.0f;
    float driverClutch = 0.0f;

    void enterGame(bool inGame);
    void setQualifying(bool qualifying);
    bool inGame() const { return playing; }
    bool qualifying() const { return inQualifying; }
    // Tachyline's panel, by the click IDs it gives its buttons.
    enum class PanelButton : quint8 { Status = 1, Accel = 2, Coast = 3 };
    enum class MouseButton { Left, Right }; // a right click is the large step
    void click(PanelButton button, MouseButton mouse);
    // SHIFT+B: hides the program's buttons, or asks for them again.
    void toggleButtons();
    bool buttonsHidden() const { return hidden; }
    // The view switches to another car (player 2, at its own speed) and back:
    // the telemetry then shows that car.
    void toggleView();
    bool viewingOtherCar() const { return otherCar; }
    // The simulator's players: the driver (player 1) and someone at another
    // computer (player 2); an AI car joins, and the driver goes to the pits
    // (the telemetry shows no car there) and back out.
    void addAiCar();
    void togglePits();
    bool inPits() const { return pitted; }
    int aiCars() const { return nextAiPlayer - firstAiPlayer; }
    // The circuit (circuit()): straights and bends of 60 to 200 m radius
    // either way, two lines wide. Player 2 put ahead of the driver in the
    // driver's line at a speed of its own, braking hard to a stop, stopped dead
    // in the lane, rolling back, or moved aside into the next line; player 3
    // in the next line at its own speed. The simulator tells where the cars
    // are when asked (IS_MCI).
    void putAhead(float kmh, double metres = 80.0);
    void brakeAhead();
    void stopAhead();
    void rollBackAhead();
    void moveAside();
    bool hasCarAhead() const { return ahead.present; }
    float aheadSpeed() const { return ahead.speed; }
    // Player 3, this far ahead in the next line at this speed; or gone.
    void putInNextLine(float kmh, double metres = 60.0);
    void removeFromNextLine() { nextLine.present = false; }
    bool hasCarInNextLine() const { return nextLine.present; }
    // Metres along the circuit since the start (not wrapped): the driver's,
    // player 3's.
    double driverAlong() const { return driverAt; }
    double nextLineAlong() const { return nextLine.along; }
    const RoadLayout &circuit() const { return road; }
    // The gap between bumpers to player 2 in seconds at the driver's speed;
    // negative when there is no car in the driver's line.
    double gapAhead() const;
    // Seconds to reach player 2 at the speeds as they are; infinite when not closing.
    double timeToReachAhead() const;
    // Where player 2 is from the driver, for the live line: empty when it
    // is not on the circuit.
    QString aheadSummary() const;
    // Where player 3 is from the driver, for the live line: empty when it is
    // not on the circuit.
    QString nextLineSummary() const;
    // Whether Tachyline is connected to the InSim port.
    bool tachylineConnected() const { return server.hasClient(); }
    // The driver chooses the other unit in the game: the telemetry says so.
    void toggleUnit() { options.mph = !options.mph; }
    bool inMph() const { return options.mph; }
    // A line typed as "/o <text>".
    void type(const QString &text);

    StandinInSim &insim() { return server; }
    const SimulatedCar &car() const { return simCar; }
    CruiseBlockReader::Reading block() const { return companion.reading(); }
    // The pedal program holds the speed: the block says engaged and its beat moves.
    bool companionHolds() const { return companion.holding(); }
    // The road's grade under the car: 0.06 climbs 6%, -0.06 descends.
    void setGrade(double grade) { simCar.grade = grade; }
    double grade() const { return simCar.grade; }
    bool blockAttached() { return companion.attach(); }
    double seconds() const { return clock.isValid() ? clock.elapsed() / 1000.0 : 0.0; }

    QString buttonText(quint8 clickId) const;
    QString screenLine() const;
    QString blockLine() const;
    // Where the driver is on the circuit, and the other cars from there.
    QString roadLine() const;
    const RunRecorder &recorder() const { return run; }

signals:
    void ticked();
    // The pedal's controller cannot read the block, and why: once, until that changes.
    void blockRefused(const QString &why);

private:
    void tick();
    void sendState();
    void moveCars(float dt);

    Options options;
    StandinInSim server;
    StandinOutGauge outgauge;
    SimulatedCar simCar;
    StandinPedal companion;
    RunRecorder run;
    QTimer ticker;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    quint32 telemetryTime = 0;
    bool playing = false;
    bool inQualifying = false;
    bool hidden = false;
    bool otherCar = false;
    bool pitted = false;
    static constexpr quint8 firstAiPlayer = 4;
    quint8 nextAiPlayer = firstAiPlayer;
    // The circuit, and the cars on it: metres along it and aside.
    RoadLayout road;
    double driverAt = 0.0;
    struct OtherCar
    {
        bool present = false;
        double along = 0.0;
        double aside = 0.0;
        float speed = 0.0f; // m/s; negative rolling back
        bool braking = false;
        double rollsFor = 0.0; // m of rolling back left
    } ahead, nextLine;
    static void drive(OtherCar &car, float dt);
    QString fromDriver(const OtherCar &car) const;
    QString refusal; // the last said of blockRefused()
};

#endif
