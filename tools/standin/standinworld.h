#ifndef STANDINWORLD_H
#define STANDINWORLD_H

#include "app/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "runrecorder.h"
#include "simulatedcar.h"
#include "standincompanion.h"
#include "standininsim.h"
#include "standinoutgauge.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The simulator as the stand-in plays it: the InSim server, the car, its
// OutGauge stream at a steady rate and the built-in companion, ticking together.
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
    };

    explicit StandinWorld(const Options &options, QObject *parent = nullptr);

    bool listen(QString *error);
    // Opens or closes the simulator's InSim port, as when the game quits and comes back.
    bool setInSimOpen(bool open);
    bool inSimOpen() const { return server.isListening(); }
    void startTicking();

    // The driver's own pedals; the companion takes the throttle while engaged.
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
    // One straight road: player 2 put ahead of the driver at a speed of its
    // own, braking hard to a stop, or moved aside out of the lane. The
    // simulator tells where both cars are when asked (IS_MCI).
    void putAhead(float kmh, double metres = 80.0);
    void brakeAhead();
    void moveAside();
    bool hasCarAhead() const { return ahead.present; }
    // The gap to player 2 in seconds at the driver's speed, as the road has
    // it; negative when there is no car in the driver's lane.
    double gapAhead() const;
    // Seconds to reach player 2 at the speeds as they are; infinite when not closing.
    double timeToReachAhead() const;
    // The driver chooses the other unit in the game: the telemetry says so.
    void toggleUnit() { options.mph = !options.mph; }
    bool inMph() const { return options.mph; }
    // A line typed as "/o <text>".
    void type(const QString &text);

    StandinInSim &insim() { return server; }
    const SimulatedCar &car() const { return simCar; }
    CruiseBlockReader::Reading block() const { return companion.reading(); }
    // The companion works the throttle: the block says engaged and its beat moves.
    bool companionHolds() const { return companionHolding; }
    bool blockAttached() { return companion.attach(); }
    double seconds() const { return clock.isValid() ? clock.elapsed() / 1000.0 : 0.0; }

    QString buttonText(quint8 clickId) const;
    QString screenLine() const;
    QString blockLine() const;
    const RunRecorder &recorder() const { return run; }

signals:
    void ticked();
    // The companion cannot read the block, and why: once, until that changes.
    void blockRefused(const QString &why);

private:
    void tick();
    void sendState();
    void moveCars(float dt);

    Options options;
    StandinInSim server;
    StandinOutGauge outgauge;
    SimulatedCar simCar;
    StandinCompanion companion;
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
    static constexpr quint8 firstAiPlayer = 3;
    quint8 nextAiPlayer = firstAiPlayer;
    bool companionHolding = false;
    // The road: the driver's car and player 2, metres along it and aside.
    double driverAlong = 0.0;
    struct CarAhead
    {
        bool present = false;
        double along = 0.0;
        double aside = 0.0;
        float speed = 0.0f;
        bool braking = false;
    } ahead;
    QString refusal; // the last said of blockRefused()
};

#endif
