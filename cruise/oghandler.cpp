#include "oghandler.h"

#include "app/sharedcruiseblock.h"

#include <QHostAddress>

#include <cmath>

namespace {
// Compared as single precision: a value slightly above the decimal 0.05.
constexpr float disengageThreshold = 0.05f;
constexpr quint16 telemetryPort = 30000;
} // namespace

OGHandler::OGHandler(QObject *parent)
    : QObject(parent)
    , ogComm(nullptr)
{
}

OGHandler::~OGHandler() = default;

qint16 OGHandler::start()
{
    const qint16 result = ogComm.bind(QHostAddress(QStringLiteral("127.0.0.1")), telemetryPort);
    if (result == LFSComm::Success)
        connect(&ogComm, SIGNAL(raise_OutGaugePack(LFSPackets::OutGaugePack)), this,
            SLOT(on_OutGaugePack(LFSPackets::OutGaugePack)));
    return result;
}

void OGHandler::on_OutGaugePack(const LFSPackets::OutGaugePack &packet)
{
    cruiseMutex.lock();
    // Strictly above the threshold; a NaN pedal is not pressed.
    const bool pressed = packet.Brake > disengageThreshold || packet.Clutch > disengageThreshold;
    if (pressed && cruiseState.engaged) {
        cruiseState.engaged = 0;
        // Published at once: telemetry may stop right after the braking datagram
        // (game paused or closed), and the companion must not go on holding speed.
        // This datagram's speed is not stored.
        mirrorCruiseState();
        cruiseMutex.unlock();
        // Listeners may take the (non-recursive) mutex.
        emit raise_cruiseDisengaged();
        return;
    }
    // Any local process can send to the telemetry port: a speed that is not a
    // number of metres per second is not stored.
    if (std::isfinite(packet.Speed)) {
        cruiseState.currentSpeed = packet.Speed;
        mirrorCruiseState();
    }
    cruiseMutex.unlock();
}
