#include "standinworld.h"

#include "packets/packettype.h"

#include <algorithm>
#include <limits>

using namespace LFSPackets;

namespace {
constexpr quint8 driverPlayer = 1;
constexpr quint8 otherPlayer = 2; // at another computer
constexpr float otherCarSpeed = 30.0f; // m/s
constexpr float hardBraking = 9.0f; // m/s², player 2's hard stop
constexpr double laneWidth = 4.0; // m: aside is a lane over
} // namespace

StandinWorld::StandinWorld(const Options &options, QObject *parent)
    : QObject(parent)
    , options(options)
    , outgauge(LFSComm::simulatorAddress(), options.outgaugePort)
    , companion(options.blockName.toStdString())
{
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, &StandinWorld::tick);
    server.setPlayers({ { driverPlayer, StandinInSim::Local }, { otherPlayer, StandinInSim::Remote } });
}

bool StandinWorld::listen(QString *error)
{
    if (server.listen(LFSComm::simulatorAddress(), options.insimPort))
        return true;
    *error = QStringLiteral("cannot listen on %1 (is the simulator or another stand-in running?)")
                 .arg(LFSComm::endpointText(options.insimPort));
    return false;
}

bool StandinWorld::setInSimOpen(bool open)
{
    if (!open) {
        server.stopListening();
        hidden = false; // the game forgets a program's buttons with its connection
        return true;
    }
    return server.isListening() || server.listen(LFSComm::simulatorAddress(), options.insimPort);
}

void StandinWorld::startTicking()
{
    clock.start();
    lastTick = 0;
    ticker.start(1000 / qMax(1, options.rate));
}

void StandinWorld::tick()
{
    const qint64 now = clock.elapsed();
    const float dt = float(now - lastTick) / 1000.0f;
    lastTick = now;

    const QString refused = companion.attach() ? QString() : companion.problem();
    if (refused != refusal) {
        refusal = refused;
        if (!refused.isEmpty())
            emit blockRefused(refused);
    }
    const float cruiseThrottle = companion.throttleFor(simCar.speed, dt);
    companionHolding = cruiseThrottle >= 0.0f;
    simCar.throttle = cruiseThrottle >= 0.0f ? cruiseThrottle : driverThrottle;
    simCar.brake = driverBrake;
    simCar.clutch = driverClutch;
    simCar.step(dt);
    moveCars(dt);

    StandinOutGauge::Car sample;
    sample.speed = simCar.speed;
    sample.throttle = simCar.throttle;
    sample.brake = simCar.brake;
    sample.clutch = simCar.clutch;
    sample.time = telemetryTime += quint32(dt * 1000);
    sample.kmh = !options.mph;
    if (pitted)
        sample.plid = 0; // in the pits the telemetry shows no car
    if (otherCar) {
        // Someone else's car, cruising on its own, pedals untouched.
        sample = StandinOutGauge::Car();
        sample.plid = otherPlayer;
        sample.speed = otherCarSpeed;
        sample.time = telemetryTime;
    }
    if (options.withId)
        outgauge.sendWithId(sample, 1);
    else
        outgauge.send(sample);

    const CruiseBlockReader::Reading r = companion.reading();
    run.add({ now / 1000.0, simCar.speed, r.targetSpeed, r.engaged == 1, simCar.throttle, simCar.brake, simCar.clutch,
        gapAhead() });
    emit ticked();
}

void StandinWorld::moveCars(float dt)
{
    driverAlong += double(simCar.speed) * double(dt);
    QList<StandinInSim::CarAt> cars{ { driverPlayer, driverAlong, 0.0, double(simCar.speed), 0 } };
    if (ahead.present) {
        if (ahead.braking)
            ahead.speed = std::max(0.0f, ahead.speed - hardBraking * dt);
        ahead.along += double(ahead.speed) * double(dt);
        cars.append({ otherPlayer, ahead.along, ahead.aside, double(ahead.speed), 0 });
    }
    server.setCars(cars);
}

void StandinWorld::putAhead(float kmh, double metres)
{
    ahead.present = true;
    ahead.along = driverAlong + metres;
    ahead.aside = 0.0;
    ahead.speed = kmh / 3.6f;
    ahead.braking = false;
}

void StandinWorld::brakeAhead()
{
    ahead.braking = ahead.present;
}

void StandinWorld::moveAside()
{
    ahead.aside = laneWidth;
}

double StandinWorld::gapAhead() const
{
    if (!ahead.present || ahead.aside != 0.0 || ahead.along < driverAlong || simCar.speed <= 0.0f)
        return -1.0;
    return (ahead.along - driverAlong) / double(simCar.speed);
}

double StandinWorld::timeToReachAhead() const
{
    const double closing = double(simCar.speed) - double(ahead.speed);
    if (!ahead.present || ahead.aside != 0.0 || closing <= 0.0)
        return std::numeric_limits<double>::infinity();
    return (ahead.along - driverAlong) / closing;
}

void StandinWorld::enterGame(bool inGame)
{
    playing = inGame;
    sendState();
}

void StandinWorld::setQualifying(bool qualifying)
{
    inQualifying = qualifying;
    sendState();
}

void StandinWorld::sendState()
{
    server.sendState(
        playing ? StandinInSim::InGame : StandinInSim::NotInGame, inQualifying ? RACE_QUALIFYING : RACE_RACING);
}

void StandinWorld::click(PanelButton button, MouseButton mouse)
{
    server.sendClick(quint8(button), mouse == MouseButton::Right ? ISB_RMB : ISB_LMB);
}

void StandinWorld::toggleButtons()
{
    hidden = !hidden;
    if (hidden)
        server.hideButtons();
    else
        server.requestButtons();
}

void StandinWorld::toggleView()
{
    otherCar = !otherCar;
}

void StandinWorld::addAiCar()
{
    server.sendPlayerJoined(nextAiPlayer++, StandinInSim::AI);
}

void StandinWorld::togglePits()
{
    pitted = !pitted;
    if (pitted)
        server.sendToPits(driverPlayer);
    else
        server.sendPlayerJoined(driverPlayer, StandinInSim::Local); // out of the pits: a join again
}

void StandinWorld::type(const QString &text)
{
    server.sendTyped(text);
}

QString StandinWorld::buttonText(quint8 clickId) const
{
    return server.screen().value(clickId).text;
}

QString StandinWorld::screenLine() const
{
    const auto buttons = server.screen();
    if (buttons.isEmpty())
        return QStringLiteral("(no buttons)");
    QStringList shown;
    for (const StandinInSim::Button &b : buttons)
        shown << "[" + b.text + "]";
    return shown.join(' ');
}

QString StandinWorld::blockLine() const
{
    QString line = companion.reading().describe();
    if (companion.lettingGo())
        line += QStringLiteral(", stale: the companion lets go");
    return line;
}
