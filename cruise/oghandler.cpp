#include "oghandler.h"

#include "app/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace {
// Compared as single precision: a value slightly above the decimal 0.05.
constexpr float disengageThreshold = 0.05f;
constexpr int bindRetryInterval = 2000; // ms between tries while the port is taken

QString telemetryEndpoint()
{
    return LFSComm::endpointText(LFSComm::outgaugePort);
}
} // namespace

OGHandler::OGHandler(QObject *parent)
    : QObject(parent)
    , ogComm(nullptr)
{
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, this, &OGHandler::on_watchdogDue);
    bindRetry.setInterval(bindRetryInterval);
    connect(&bindRetry, &QTimer::timeout, this, &OGHandler::on_bindRetryDue);
}

OGHandler::~OGHandler() = default;

qint16 OGHandler::start()
{
    const qint16 result = bind();
    if (result != LFSComm::Success) {
        // Without telemetry Set is refused and the pedals unwatched: the driver
        // must be able to tell why (a dashboard holding the port, say).
        qDebug() << qPrintable(QStringLiteral("Cannot receive telemetry on %1:").arg(telemetryEndpoint()))
                 << ogComm.lastError();
        bindRetry.start();
    }
    return result;
}

qint16 OGHandler::bind()
{
    const qint16 result = ogComm.bind(LFSComm::simulatorAddress(), LFSComm::outgaugePort);
    if (result == LFSComm::Success)
        connect(&ogComm, SIGNAL(raise_OutGaugePack(LFSPackets::OutGaugePack)), this,
            SLOT(on_OutGaugePack(LFSPackets::OutGaugePack)));
    return result;
}

void OGHandler::on_bindRetryDue()
{
    // A try that fails says nothing: the first one said why.
    if (bind() != LFSComm::Success)
        return;
    bindRetry.stop();
    qDebug() << qPrintable(QStringLiteral("Receiving telemetry on %1.").arg(telemetryEndpoint()));
}

void OGHandler::on_OutGaugePack(const LFSPackets::OutGaugePack &packet)
{
    // Only a clock read per datagram: the watchdog looks at it when it is due.
    // A datagram whose speed or pedals are not numbers (anything local can
    // send to the telemetry port) shows nothing of them: it keeps nothing alive.
    if (std::isfinite(packet.Speed) && std::isfinite(packet.Brake) && std::isfinite(packet.Clutch))
        sinceTelemetry.start();
    QMutexLocker lock(&cruiseMutex);
    cruisePlayers.viewed = packet.PLID;
    // Strictly above the threshold; a NaN pedal is not pressed.
    const bool pressed = packet.Brake > disengageThreshold || packet.Clutch > disengageThreshold;
    // Telemetry of another car than the one cruise was set on (the view
    // switched to another car, or the driver rejoined as a new player) shows
    // neither the driver's pedals nor the driver's speed.
    const bool otherCar = packet.PLID != cruisePlayers.held;
    if (cruiseState.engaged && (pressed || otherCar)) {
        cruiseState.engaged = 0;
        // Published at once: telemetry may stop right after the braking datagram
        // (game paused or closed), and the companion must not go on holding speed.
        // This datagram's speed is not stored.
        mirrorCruiseState();
        // Listeners may take the (non-recursive) mutex.
        lock.unlock();
        emit raise_cruiseDisengaged();
        return;
    }
    // Any local process can send to the telemetry port: a speed that is not a
    // number of metres per second is not stored.
    if (std::isfinite(packet.Speed)) {
        cruiseState.currentSpeed = packet.Speed;
        mirrorCruiseState();
    }
}

void OGHandler::on_cruiseEngaged()
{
    // Telemetry that had stopped before cruise was engaged counts from when it
    // stopped: with none for a whole interval, cruise goes off at once.
    watchdog.start(msUntilTelemetryStale());
}

bool OGHandler::telemetryFresh() const
{
    return msUntilTelemetryStale() > 0;
}

int OGHandler::msUntilTelemetryStale() const
{
    if (!sinceTelemetry.isValid())
        return 0;
    return int(std::max<qint64>(0, telemetryTimeoutMs - sinceTelemetry.elapsed()));
}

// Wakes about once a second while cruise is engaged and telemetry flows, and
// not at all while cruise is off.
void OGHandler::on_watchdogDue()
{
    const int remaining = msUntilTelemetryStale();
    if (remaining > 0) {
        QMutexLocker lock(&cruiseMutex);
        if (cruiseState.engaged)
            watchdog.start(remaining);
        return; // switched off meanwhile: nothing left to watch
    }
    if (dropAsPedal())
        qDebug() << "Telemetry stopped: cruise off.";
}

void OGHandler::on_suspending()
{
    dropAsPedal();
    qDebug() << "Suspended: cruise off.";
}

void OGHandler::on_continued()
{
    if (dropAsPedal())
        qDebug() << "Continued after a stop: cruise off.";
}

// As a pedal does: cruise off in the block at once, the held speed kept for
// Resume, the panel told; before any console line, which may be slow to go
// out. True when cruise was engaged.
bool OGHandler::dropAsPedal()
{
    {
        QMutexLocker lock(&cruiseMutex);
        if (!cruiseState.engaged)
            return false;
        cruiseState.engaged = 0;
        mirrorCruiseState();
    }
    emit raise_cruiseDisengaged();
    return true;
}
