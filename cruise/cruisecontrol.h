// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CRUISECONTROL_H
#define CRUISECONTROL_H

#include "block/cruiseblockpublisher.h"
#include "cruise/cruiseclock.h"
#include "cruise/driverunit.h"
#include "cruise/followgap.h"
#include "cruise/following.h"
#include "cruise/playerlist.h"
#include "cruise/speedunits.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

// Cruise control's rules in one place, free of sockets and timers: the cruise
// state (kept and published by the block's one writer, which the core owns:
// every change is in the block as it is made), the car it is bound to, the
// speed Resume restores, what the simulator says of the session, when
// telemetry last showed the pedals; every way cruise goes on, changes and goes
// off, and why it may not. InSimHandler (clicks, typed commands, state
// reports) and OGHandler (telemetry, the watchdog) are adapters between the
// wire and this. Every change it makes is announced by the core itself, once
// the state is whole and published, by one path (engagedChanged,
// targetChanged, followingChanged):
// whatever must follow cruise going on or off, a new target, or following
// turning on or off (the pedal watchdog, the block's beat, the panel, the
// requests for car positions) listens here, whichever way the change came.
// Speeds in m/s, as the block holds them; one process holds one.
class CruiseControl : public QObject
{
    Q_OBJECT

public:
    // Single precision, like the state they change.
    static constexpr float engageMinimum = 3.0f; // a speed must be above this to engage
    static constexpr float coastFloor = 3.1f; // replaces a lowered target of 3.0 or less
    static constexpr float smallStep = 0.2778f; // about 1 km/h
    static constexpr float largeStep = 2.7778f; // about 10 km/h
    static constexpr float smallStepMph = 0.44704f; // 1 mph
    static constexpr float largeStepMph = 4.4704f; // 10 mph
    // A pedal is pressed strictly above this; a NaN pedal is not pressed.
    // Compared as single precision: a value slightly above the decimal 0.05.
    static constexpr float pedalThreshold = 0.05f;
    // The most a step or a command raises the target to: 400 km/h, in mph the
    // whole number below it (maximumSpeed()). Set holds whatever speed the car has.
    static constexpr double maximumKmh = 400.0;
    // No telemetry that shows the pedals for this long: cruise may not go on,
    // and an engaged one goes off. The simulator sends a hundred datagrams a
    // second at "OutGauge Delay 1".
    static constexpr int telemetryTimeoutMs = 1000;

    // Why a command is not carried out.
    enum class Refusal {
        None,
        NotInGame,
        NotAllowed, // qualifying, or a race with a lap count
        NoTelemetry, // none that shows the pedals within telemetryTimeoutMs
        NothingToResume,
        NoCar, // the telemetry shows no car
        NoPlayerList, // the simulator has not said whose cars are whose
        NotYourCar, // the telemetry shows a car the driver does not drive
        NotMoving, // not above engageMinimum
        Off, // a change asked of a cruise that is off
        TooSlow, // a target not above coastFloor
        TooFast, // a target above maximumSpeed()
        NoSuchGap, // a time gap to follow at outside the choices (FollowGap)
    };

    struct Outcome
    {
        Refusal refusal = Refusal::None;
        bool toOff = false; // carried out, and cruise went from engaged to off
        bool carriedOut() const { return refusal == Refusal::None; }
    };

    // The session as a state report describes it.
    struct Session
    {
        bool inGame = false;
        bool allowsCruise = false; // not qualifying, nor a race with a lap count
    };

    using Units = SpeedUnits;

    // Starts afresh: everything zero, published at once into blockView (the
    // mapped block's 12 bytes, or a test's), so that a block left engaged by an
    // earlier run says so no longer. Every time the core keeps is on the clock
    // given, the system's steady clock unless one is. Both must outlive the core.
    explicit CruiseControl(
        void *blockView, const CruiseClock &clock = CruiseClock::steady(), QObject *parent = nullptr);

    // A state report. Leaving the game switches cruise off and forgets the held
    // speed; a session that forbids cruise does so for an engaged one (and
    // forgets the held speed either way). Announced as every change is.
    void report(const Session &session);
    // The simulator went away: out of the game, nothing allowed, no player
    // list, off and forgotten.
    void loseSimulator();

    // The simulator's player list (PlayerList). Cruise goes on only on the
    // driver's own car; a change that takes the held car from the driver
    // (to the pits, gone, taken over, the list cleared) drops an engaged
    // cruise as a pedal does: toOff.
    Outcome playerJoined(quint8 plid, quint8 playerType);
    Outcome playerToPits(quint8 plid);
    Outcome playerLeft(quint8 plid);
    Outcome playerTakenOver(quint8 plid);
    Outcome playersCleared();

    // One datagram: the car it shows (0: none), its speed and pedals. Drops
    // an engaged cruise when a pedal is pressed or it shows another car than
    // the one cruise was set on; otherwise stores a speed that is a number.
    void telemetry(quint8 player, float speed, float brake, float clutch);
    bool telemetryFresh() const;
    int msUntilTelemetryStale() const;

    // The buttons: off, Set/Coast and Resume/Accel by a step.
    Outcome coast(float step);
    Outcome accel(float step);
    // The typed commands: hold exactly this, change by this, resume.
    Outcome hold(float target);
    Outcome change(float delta);
    Outcome resume();

    // Off, the held speed forgotten (the status button): written either way.
    void switchOff();
    // Off as a pedal does, the held speed kept for Resume; toOff when cruise
    // was engaged (otherwise nothing is written).
    Outcome drop();

    // Following a slower car at a time gap, in seconds; 0 turns it off (and
    // the target goes back to the held speed at once).
    Outcome setFollowGap(double seconds);
    // Following on at the gap chosen for toggling, or off (a wheel's button).
    Outcome toggleFollowing();
    // The gap toggleFollowing() turns following on at: the set-up's, else 2 s.
    void setToggledFollowGap(double seconds) { toggledGap = seconds; }
    double followGap() const { return following.gapSeconds(); }
    // Why following handed cruise back (as a pedal does, the held speed kept).
    enum class HandBack { None, TooClose, NoPositions };
    // Whether the core wants to know where the cars are: following is on and
    // cruise engaged. followingChanged() says when this changes.
    bool isFollowing() const;
    // Where the cars are now: the target lowered or raised behind a car ahead,
    // or cruise handed back. Ignored unless following is on.
    HandBack carPositions(const LFSPackets::IS_MCI &packet);
    // While following and engaged, every so often: no positions of the
    // driver's car for a second hands cruise back.
    HandBack watchPositions();
    // What the companion is told to hold: the held speed, or less behind a slower car.
    float publishedTarget() const;

    bool engaged() const;
    // The state as the block was last given it. While the block is kept off
    // (a stop or a suspension the event loop has yet to act on) the block
    // itself says engaged 0 whatever this says.
    const SharedCruiseBlock &blockState() const { return block.state(); }
    // An engaged state published once more, so that the beat moves; false,
    // and nothing written, while cruise is off.
    bool beat();
    bool isInGame() const { return inGame; }
    float heldSpeed() const { return resumeSpeed; } // what Resume restores, 0 when forgotten
    quint8 heldPlayer() const { return players.held; }
    quint8 viewedPlayer() const { return players.viewed; }

    void setUnits(Units units) { unit.set(units); }
    // In FollowGame, the unit a datagram's flags say; true (and unitChanged())
    // when it changed.
    bool followGameUnit(quint16 outgaugeFlags)
    {
        // Inline: it is on the telemetry path, and mostly asked in vain.
        return unit.chosen() == Units::FollowGame && gameUnitChanged(outgaugeFlags);
    }
    // What a click moves the target by, in m/s: about 1 km/h or 1 mph; 10 for a large one.
    float smallClickStep() const { return unit.isMph() ? smallStepMph : smallStep; }
    float largeClickStep() const { return unit.isMph() ? largeStepMph : largeStep; }
    // Speeds in the driver's unit, and its name: "km/h" or "mph".
    float fromDriverUnit(double amount) const { return unit.fromDriverUnit(amount); }
    // The cap of the steps and the typed commands, in m/s: 400 km/h, or 248 mph
    // (a whole number in the driver's unit, as the status shows it).
    float maximumSpeed() const;
    double toDriverUnit(float metresPerSecond) const { return unit.toDriverUnit(metresPerSecond); }
    const char *unitName() const { return unit.name(); }
    // A speed as the driver reads it: "79 km/h", "50 mph".
    QString speedText(float metresPerSecond) const { return unit.speedText(metresPerSecond); }

    static float fromKmh(double kmh) { return DriverUnit::fromKmh(kmh); }

signals:
    // Cruise went on (its target already published) or off, by whatever way.
    void engagedChanged(bool engaged);
    // The published target was written without turning cruise on or off: a
    // command gave an engaged cruise a target or confirmed the one it holds
    // (Resume, a step at the cap), an off one was switched off again, or
    // following moved the target behind a car ahead (every few tenths of a
    // second, mostly to what it was).
    void targetChanged(float target);
    // Following turned on or off (isFollowing()): car positions are wanted, or no longer.
    void followingChanged(bool following);
    // FollowGame: the driver chose another unit in the game.
    void unitChanged();

private:
    class Announcement;
    enum class Engage { AtCurrentSpeed, AtHeldSpeed };
    // The steps of a change, each made inside the Announcement of the public
    // call that takes them: they write and publish, the Announcement tells.
    Refusal whyNotEngage(Engage how) const;
    Outcome engageAt(float target);
    Outcome holdAt(float target);
    void clearState();
    Outcome dropState();
    Outcome dropUnlessOwnCar();
    HandBack handBack(HandBack why);
    bool gameUnitChanged(quint16 outgaugeFlags);

    struct Players
    {
        quint8 viewed = 0; // whose car the telemetry shows
        quint8 held = 0; // on whose car cruise was engaged
    } players;
    PlayerList playerList;
    Following following;
    float resumeSpeed = 0.0f;
    double toggledGap = 2.0;
    bool inGame = false;
    bool allowed = false;
    DriverUnit unit;
    CruiseBlockPublisher block;
    const CruiseClock &clock;
    qint64 telemetryAtMs = -1; // the last readable datagram's time; -1 before the first
    bool targetWritten = false; // since the announcement began: targetChanged() is due
};

#endif
