#include "cruisecontrol.h"

#include "app/sharedcruiseblock.h"
#include "packets/packettype.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A lowered target of 3.0 m/s or less becomes the floor: cruise never coasts to a stop.
float lowered(float target)
{
    return target <= CruiseControl::engageMinimum ? CruiseControl::coastFloor : target;
}

// A raised target stops at the cap, and a target above it (Set at a higher
// speed) is never lowered by raising it.
float raised(float target, float step, float cap)
{
    return std::max(target, std::min(target + step, cap));
}

bool readable(float speed, float brake, float clutch)
{
    return std::isfinite(speed) && std::isfinite(brake) && std::isfinite(clutch);
}
} // namespace

// Holds cruiseMutex for one change of the state, and announces the change
// once the mutex is free again: a listener may ask the core anything.
class CruiseControl::Announcement
{
public:
    explicit Announcement(CruiseControl &cruise)
        : cruise(cruise)
    {
        cruiseMutex.lock();
        wasEngaged = cruiseState.engaged == 1;
        wasFollowing = cruise.followingLocked();
        cruise.targetWritten = false;
    }
    ~Announcement()
    {
        const bool engaged = cruiseState.engaged == 1;
        const bool following = cruise.followingLocked();
        const float target = cruiseState.targetSpeed;
        const bool targetWritten = cruise.targetWritten;
        cruiseMutex.unlock();
        // Going on carries its target: one announcement, not two.
        if (engaged != wasEngaged)
            emit cruise.engagedChanged(engaged);
        else if (targetWritten)
            emit cruise.targetChanged(target);
        if (following != wasFollowing)
            emit cruise.followingChanged(following);
    }
    Announcement(const Announcement &) = delete;
    Announcement &operator=(const Announcement &) = delete;

private:
    CruiseControl &cruise;
    bool wasEngaged = false;
    bool wasFollowing = false;
};

CruiseControl::CruiseControl(QObject *parent)
    : CruiseControl(CruiseClock::steady(), parent)
{
}

CruiseControl::CruiseControl(const CruiseClock &clock, QObject *parent)
    : QObject(parent)
    , clock(clock)
{
    QMutexLocker lock(&cruiseMutex);
    std::memset(&cruiseState, 0, sizeof cruiseState);
    mirrorCruiseState();
}

bool CruiseControl::gameUnitChanged(quint16 outgaugeFlags)
{
    if (!unit.takeGameUnit(outgaugeFlags))
        return false;
    emit unitChanged();
    return true;
}

float CruiseControl::maximumSpeed() const
{
    // 400 km/h is 248.55 mph, which the status would round up to 249: the cap
    // is the whole number below it, so that what a step reaches is what cc takes.
    const double most = std::floor(toDriverUnit(fromKmh(maximumKmh)) + 1e-3);
    return fromDriverUnit(most);
}

void CruiseControl::report(const Session &session)
{
    Announcement announcement(*this);
    if (!session.inGame && inGame) {
        clearLocked();
        resumeSpeed = 0.0f;
    }
    inGame = session.inGame;
    allowed = session.allowsCruise;
    if (!allowed) {
        if (cruiseState.engaged == 1)
            clearLocked();
        resumeSpeed = 0.0f;
    }
}

void CruiseControl::loseSimulator()
{
    Announcement announcement(*this);
    inGame = false;
    allowed = false;
    clearLocked();
    resumeSpeed = 0.0f;
    playerList.forget();
    following.forgetAll();
}

CruiseControl::Outcome CruiseControl::playerJoined(quint8 plid, quint8 playerType)
{
    Announcement announcement(*this);
    playerList.join(plid, playerType);
    return dropUnlessOwnCarLocked();
}

CruiseControl::Outcome CruiseControl::playerToPits(quint8 plid)
{
    Announcement announcement(*this);
    // Still the driver's, but no longer on the road.
    return plid == players.held ? dropLocked() : Outcome{};
}

CruiseControl::Outcome CruiseControl::playerLeft(quint8 plid)
{
    Announcement announcement(*this);
    playerList.leave(plid);
    following.forget(plid);
    return dropUnlessOwnCarLocked();
}

CruiseControl::Outcome CruiseControl::playerTakenOver(quint8 plid)
{
    Announcement announcement(*this);
    playerList.takenOver(plid);
    return dropUnlessOwnCarLocked();
}

CruiseControl::Outcome CruiseControl::playersCleared()
{
    Announcement announcement(*this);
    playerList.clear();
    following.forgetAll();
    return dropUnlessOwnCarLocked();
}

void CruiseControl::telemetry(quint8 player, float speed, float brake, float clutch)
{
    // Only a clock read per datagram. A datagram whose speed or pedals are not
    // numbers (anything local can send to the telemetry port) shows nothing of
    // them: it keeps nothing alive.
    if (readable(speed, brake, clutch))
        telemetryAtMs = clock.nowMs();
    Announcement announcement(*this);
    players.viewed = player;
    const bool pressed = brake > pedalThreshold || clutch > pedalThreshold;
    // Telemetry of another car than the one cruise was set on (the view
    // switched, or the driver rejoined as a new player) shows neither the
    // driver's pedals nor the driver's speed.
    const bool otherCar = player != players.held;
    if (cruiseState.engaged && (pressed || otherCar)) {
        // Published at once: telemetry may stop right after the braking datagram
        // (game paused or closed), and the companion must not go on holding speed.
        // This datagram's speed is not stored.
        dropLocked();
        return;
    }
    // A speed that is not a number of metres per second is not stored.
    if (std::isfinite(speed)) {
        cruiseState.currentSpeed = speed;
        mirrorCruiseState();
    }
}

bool CruiseControl::telemetryFresh() const
{
    return msUntilTelemetryStale() > 0;
}

int CruiseControl::msUntilTelemetryStale() const
{
    if (telemetryAtMs < 0)
        return 0;
    return int(std::max<qint64>(0, telemetryTimeoutMs - (clock.nowMs() - telemetryAtMs)));
}

CruiseControl::Outcome CruiseControl::coast(float step)
{
    Announcement announcement(*this);
    if (cruiseState.engaged)
        return holdLocked(lowered(resumeSpeed - step));
    const Refusal why = whyNotEngageLocked(Engage::AtCurrentSpeed);
    return why == Refusal::None ? engageLocked(cruiseState.currentSpeed) : Outcome{ why };
}

CruiseControl::Outcome CruiseControl::accel(float step)
{
    Announcement announcement(*this);
    if (cruiseState.engaged)
        return holdLocked(raised(resumeSpeed, step, maximumSpeed()));
    const Refusal why = whyNotEngageLocked(Engage::AtHeldSpeed);
    return why == Refusal::None ? engageLocked(resumeSpeed) : Outcome{ why };
}

CruiseControl::Outcome CruiseControl::hold(float target)
{
    if (!(target > coastFloor))
        return { Refusal::TooSlow };
    if (target > maximumSpeed())
        return { Refusal::TooFast };
    Announcement announcement(*this);
    if (cruiseState.engaged)
        return holdLocked(target);
    const Refusal why = whyNotEngageLocked(Engage::AtCurrentSpeed);
    return why == Refusal::None ? engageLocked(target) : Outcome{ why };
}

CruiseControl::Outcome CruiseControl::change(float delta)
{
    Announcement announcement(*this);
    if (!cruiseState.engaged)
        return { Refusal::Off };
    // From the held speed: while following, the published target may be lower.
    const float target = resumeSpeed;
    return holdLocked(delta > 0.0f ? raised(target, delta, maximumSpeed()) : lowered(target + delta));
}

CruiseControl::Outcome CruiseControl::resume()
{
    Announcement announcement(*this);
    if (cruiseState.engaged) {
        targetWritten = true; // holds what it holds, as the driver is told
        return {};
    }
    const Refusal why = whyNotEngageLocked(Engage::AtHeldSpeed);
    return why == Refusal::None ? engageLocked(resumeSpeed) : Outcome{ why };
}

void CruiseControl::switchOff()
{
    Announcement announcement(*this);
    clearLocked();
    resumeSpeed = 0.0f;
}

CruiseControl::Outcome CruiseControl::drop()
{
    Announcement announcement(*this);
    return dropLocked();
}

CruiseControl::Outcome CruiseControl::dropLocked()
{
    Outcome outcome;
    outcome.toOff = cruiseState.engaged == 1;
    if (outcome.toOff) {
        cruiseState.engaged = 0;
        mirrorCruiseState();
    }
    return outcome;
}

CruiseControl::Outcome CruiseControl::dropUnlessOwnCarLocked()
{
    return playerList.isOwnCar(players.held) ? Outcome{} : dropLocked();
}

CruiseControl::Outcome CruiseControl::setFollowGap(double seconds)
{
    if (seconds != 0.0 && !FollowGap::isChoice(seconds))
        return { Refusal::NoSuchGap };
    Announcement announcement(*this);
    following.setGap(seconds);
    if (cruiseState.engaged) {
        cruiseState.targetSpeed = following.target(resumeSpeed);
        mirrorCruiseState();
        targetWritten = true;
    }
    return {};
}

CruiseControl::HandBack CruiseControl::carPositions(const LFSPackets::IS_MCI &packet)
{
    Announcement announcement(*this);
    if (!(following.gapSeconds() > 0.0))
        return HandBack::None;
    const Following::Verdict verdict
        = following.place(packet, players.held, cruiseState.engaged == 1, resumeSpeed, clock.nowMs());
    if (verdict == Following::Verdict::TooClose)
        return handBackLocked(HandBack::TooClose);
    if (verdict == Following::Verdict::Moved) {
        cruiseState.targetSpeed = following.target(resumeSpeed);
        mirrorCruiseState();
        targetWritten = true;
    }
    return HandBack::None;
}

CruiseControl::HandBack CruiseControl::watchPositions()
{
    Announcement announcement(*this);
    if (!cruiseState.engaged)
        return HandBack::None;
    const bool lost = following.watch(players.held, clock.nowMs()) == Following::Verdict::NoPositions;
    return lost ? handBackLocked(HandBack::NoPositions) : HandBack::None;
}

// As a pedal does: off, the held speed kept for Resume.
CruiseControl::HandBack CruiseControl::handBackLocked(HandBack why)
{
    dropLocked();
    following.restart();
    return why;
}

float CruiseControl::publishedTarget() const
{
    QMutexLocker lock(&cruiseMutex);
    return cruiseState.targetSpeed;
}

bool CruiseControl::isFollowing() const
{
    QMutexLocker lock(&cruiseMutex);
    return followingLocked();
}

bool CruiseControl::followingLocked() const
{
    return cruiseState.engaged == 1 && following.gapSeconds() > 0.0;
}

bool CruiseControl::engaged() const
{
    QMutexLocker lock(&cruiseMutex);
    return cruiseState.engaged == 1;
}

// Set's rules (at the car's speed), or Resume's (at the held speed), for the
// buttons and the typed commands alike.
CruiseControl::Refusal CruiseControl::whyNotEngageLocked(Engage how) const
{
    if (!inGame)
        return Refusal::NotInGame;
    if (!allowed)
        return Refusal::NotAllowed;
    // Pedals that cannot be seen cannot drop the cruise.
    if (!telemetryFresh())
        return Refusal::NoTelemetry;
    if (how == Engage::AtHeldSpeed && !(resumeSpeed > engageMinimum))
        return Refusal::NothingToResume;
    if (players.viewed == 0)
        return Refusal::NoCar;
    // The telemetry shows the car in view: the driver's own pedals, or
    // someone else's, which the companion must not answer with the driver's throttle.
    if (!playerList.isKnown())
        return Refusal::NoPlayerList;
    if (!playerList.isOwnCar(players.viewed))
        return Refusal::NotYourCar;
    const float speed = cruiseState.currentSpeed;
    if (how == Engage::AtCurrentSpeed && !(speed > engageMinimum && std::isfinite(speed)))
        return Refusal::NotMoving;
    return Refusal::None;
}

// On the car the telemetry shows, the driver's own.
CruiseControl::Outcome CruiseControl::engageLocked(float target)
{
    cruiseState.engaged = 1;
    players.held = players.viewed;
    following.restart();
    holdLocked(target);
    return {};
}

// A new speed to hold, published and remembered for Resume.
CruiseControl::Outcome CruiseControl::holdLocked(float target)
{
    // Behind a slower car, no higher than following has brought it.
    cruiseState.targetSpeed = following.hold(resumeSpeed, target);
    mirrorCruiseState();
    resumeSpeed = target;
    targetWritten = true;
    return {};
}

void CruiseControl::clearLocked()
{
    cruiseState.engaged = 0;
    cruiseState.targetSpeed = 0.0f;
    mirrorCruiseState();
    targetWritten = true;
}
