// SPDX-License-Identifier: GPL-3.0-or-later
#include "cruisecontrol.h"

#include "packets/packettype.h"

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

// One change of the state, announced once it is whole and published: a
// listener may ask the core anything.
class CruiseControl::Announcement
{
public:
    explicit Announcement(CruiseControl &cruise)
        : cruise(cruise)
    {
        wasEngaged = cruise.block.state().engaged == 1;
        wasFollowing = cruise.isFollowing();
        cruise.targetWritten = false;
    }
    ~Announcement()
    {
        const bool engaged = cruise.block.state().engaged == 1;
        const bool following = cruise.isFollowing();
        const float target = cruise.block.state().targetSpeed;
        const bool targetWritten = cruise.targetWritten;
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

CruiseControl::CruiseControl(void *blockView, const CruiseClock &clock, QObject *parent)
    : QObject(parent)
    , block(blockView)
    , clock(clock)
{
    block.publish();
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
        clearState();
        resumeSpeed = 0.0f;
    }
    inGame = session.inGame;
    allowed = session.allowsCruise;
    if (!allowed) {
        if (block.state().engaged == 1)
            clearState();
        resumeSpeed = 0.0f;
    }
}

void CruiseControl::loseSimulator()
{
    Announcement announcement(*this);
    inGame = false;
    allowed = false;
    clearState();
    resumeSpeed = 0.0f;
    playerList.forget();
    following.forgetAll();
}

CruiseControl::Outcome CruiseControl::playerJoined(quint8 plid, quint8 playerType)
{
    Announcement announcement(*this);
    playerList.join(plid, playerType);
    return dropUnlessOwnCar();
}

CruiseControl::Outcome CruiseControl::playerToPits(quint8 plid)
{
    Announcement announcement(*this);
    // Still the driver's, but no longer on the road.
    return plid == players.held ? dropState() : Outcome{};
}

CruiseControl::Outcome CruiseControl::playerLeft(quint8 plid)
{
    Announcement announcement(*this);
    playerList.leave(plid);
    following.forget(plid);
    return dropUnlessOwnCar();
}

CruiseControl::Outcome CruiseControl::playerTakenOver(quint8 plid)
{
    Announcement announcement(*this);
    playerList.takenOver(plid);
    return dropUnlessOwnCar();
}

CruiseControl::Outcome CruiseControl::playersCleared()
{
    Announcement announcement(*this);
    playerList.clear();
    following.forgetAll();
    return dropUnlessOwnCar();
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
    if (block.state().engaged && (pressed || otherCar)) {
        // Published at once: telemetry may stop right after the braking datagram
        // (game paused or closed), and the companion must not go on holding speed.
        // This datagram's speed is not stored.
        dropState();
        return;
    }
    // A speed that is not a number of metres per second is not stored.
    if (std::isfinite(speed)) {
        block.state().currentSpeed = speed;
        block.publish();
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
    if (block.state().engaged)
        return holdAt(lowered(resumeSpeed - step));
    const Refusal why = whyNotEngage(Engage::AtCurrentSpeed);
    return why == Refusal::None ? engageAt(block.state().currentSpeed) : Outcome{ why };
}

CruiseControl::Outcome CruiseControl::accel(float step)
{
    Announcement announcement(*this);
    if (block.state().engaged)
        return holdAt(raised(resumeSpeed, step, maximumSpeed()));
    const Refusal why = whyNotEngage(Engage::AtHeldSpeed);
    return why == Refusal::None ? engageAt(resumeSpeed) : Outcome{ why };
}

CruiseControl::Outcome CruiseControl::hold(float target)
{
    if (!(target > coastFloor))
        return { Refusal::TooSlow };
    if (target > maximumSpeed())
        return { Refusal::TooFast };
    Announcement announcement(*this);
    if (block.state().engaged)
        return holdAt(target);
    const Refusal why = whyNotEngage(Engage::AtCurrentSpeed);
    return why == Refusal::None ? engageAt(target) : Outcome{ why };
}

CruiseControl::Outcome CruiseControl::change(float delta)
{
    Announcement announcement(*this);
    if (!block.state().engaged)
        return { Refusal::Off };
    // From the held speed: while following, the published target may be lower.
    const float target = resumeSpeed;
    return holdAt(delta > 0.0f ? raised(target, delta, maximumSpeed()) : lowered(target + delta));
}

CruiseControl::Outcome CruiseControl::resume()
{
    Announcement announcement(*this);
    if (block.state().engaged) {
        targetWritten = true; // holds what it holds, as the driver is told
        return {};
    }
    const Refusal why = whyNotEngage(Engage::AtHeldSpeed);
    return why == Refusal::None ? engageAt(resumeSpeed) : Outcome{ why };
}

void CruiseControl::switchOff()
{
    Announcement announcement(*this);
    clearState();
    resumeSpeed = 0.0f;
}

CruiseControl::Outcome CruiseControl::drop()
{
    Announcement announcement(*this);
    return dropState();
}

CruiseControl::Outcome CruiseControl::dropState()
{
    Outcome outcome;
    outcome.toOff = block.state().engaged == 1;
    if (outcome.toOff) {
        block.state().engaged = 0;
        block.publish();
    }
    return outcome;
}

CruiseControl::Outcome CruiseControl::dropUnlessOwnCar()
{
    return playerList.isOwnCar(players.held) ? Outcome{} : dropState();
}

CruiseControl::Outcome CruiseControl::setFollowGap(double seconds)
{
    if (seconds != 0.0 && !FollowGap::isChoice(seconds))
        return { Refusal::NoSuchGap };
    Announcement announcement(*this);
    following.setGap(seconds);
    if (block.state().engaged) {
        block.state().targetSpeed = following.target(resumeSpeed);
        block.publish();
        targetWritten = true;
    }
    return {};
}

CruiseControl::Outcome CruiseControl::toggleFollowing()
{
    return setFollowGap(following.isOn() ? 0.0 : toggledGap);
}

CruiseControl::HandBack CruiseControl::carPositions(const LFSPackets::IS_MCI &packet)
{
    Announcement announcement(*this);
    if (!(following.gapSeconds() > 0.0))
        return HandBack::None;
    const Following::Verdict verdict
        = following.place(packet, players.held, block.state().engaged == 1, resumeSpeed, clock.nowMs());
    if (verdict == Following::Verdict::TooClose)
        return handBack(HandBack::TooClose);
    if (verdict == Following::Verdict::Moved) {
        block.state().targetSpeed = following.target(resumeSpeed);
        block.publish();
        targetWritten = true;
    }
    return HandBack::None;
}

CruiseControl::HandBack CruiseControl::watchPositions()
{
    Announcement announcement(*this);
    if (!block.state().engaged)
        return HandBack::None;
    const bool lost = following.watch(players.held, clock.nowMs()) == Following::Verdict::NoPositions;
    return lost ? handBack(HandBack::NoPositions) : HandBack::None;
}

// As a pedal does: off, the held speed kept for Resume.
CruiseControl::HandBack CruiseControl::handBack(HandBack why)
{
    dropState();
    following.restart();
    return why;
}

bool CruiseControl::beat()
{
    if (block.state().engaged != 1)
        return false;
    block.publish();
    return true;
}

float CruiseControl::publishedTarget() const
{
    return block.state().targetSpeed;
}

bool CruiseControl::isFollowing() const
{
    return block.state().engaged == 1 && following.gapSeconds() > 0.0;
}

bool CruiseControl::engaged() const
{
    return block.state().engaged == 1;
}

// Set's rules (at the car's speed), or Resume's (at the held speed), for the
// buttons and the typed commands alike.
CruiseControl::Refusal CruiseControl::whyNotEngage(Engage how) const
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
    const float speed = block.state().currentSpeed;
    if (how == Engage::AtCurrentSpeed && !(speed > engageMinimum && std::isfinite(speed)))
        return Refusal::NotMoving;
    return Refusal::None;
}

// On the car the telemetry shows, the driver's own.
CruiseControl::Outcome CruiseControl::engageAt(float target)
{
    block.state().engaged = 1;
    players.held = players.viewed;
    following.restart();
    holdAt(target);
    return {};
}

// A new speed to hold, published and remembered for Resume.
CruiseControl::Outcome CruiseControl::holdAt(float target)
{
    // Behind a slower car, no higher than following has brought it.
    block.state().targetSpeed = following.hold(resumeSpeed, target);
    block.publish();
    resumeSpeed = target;
    targetWritten = true;
    return {};
}

void CruiseControl::clearState()
{
    block.state().engaged = 0;
    block.state().targetSpeed = 0.0f;
    block.publish();
    targetWritten = true;
}
