// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef THROTTLEMIXER_H
#define THROTTLEMIXER_H

#include "block/cruiseblockreader.h"
#include "pedal/speedcontroller.h"

#include <algorithm>
#include <optional>

// What the virtual pedal carries, tick by tick: the driver's own throttle
// (none without a pedal: 0), and while cruise is engaged by a Tachyline that
// lives, the larger of the driver's and the cruise's: never less than he
// asks, never a brake. Cruise is taken up when the block says engaged behind
// a moving beat, and let go at the first tick that it does not, with why.
class ThrottleMixer
{
public:
    // Why cruise is let go (None: it was not).
    enum class LetGo { None, SwitchedOff, BeatStill, BlockGone, Stopping };
    // Why cruise is not held at a tick (None: it is).
    enum class Idle {
        None,
        NoBlock,
        Off, // the block says engaged 0
        BeatStill, // engaged, behind a beat that stands still
        WaitingForOff, // after a suspension, until Tachyline switches it off and on
        Stopping,
    };

    // What one tick of the loop saw.
    struct Seen
    {
        bool blockThere = false; // open, and still under its name
        CruiseBlockReader::Reading reading;
        bool alive = false; // engaged 1 behind a beat that moves
        std::optional<double> driver; // the driver's pedal, 0 to 1; none without one
        double seconds = 0.0; // since the tick before
    };
    struct Carried
    {
        double throttle = 0.0; // what the virtual pedal carries
        double cruise = 0.0; // the cruise's throttle, while cruising
        bool cruising = false;
        bool takenUp = false; // at this tick
        LetGo letGo = LetGo::None; // at this tick
        Idle idle = Idle::None; // while not cruising
    };

    Carried tick(const Seen &seen);
    // What the virtual pedal carries when the driver's pedal moves between
    // ticks: his throttle, or while cruising the larger of his and the
    // cruise's as of the last tick. The controller waits for its tick.
    double withDriver(double driver) const { return holding ? std::max(driver, holder.throttle()) : driver; }
    // The program stops, or is suspended: the driver's throttle again, at once.
    Carried stop(std::optional<double> driver);
    // After a suspension, during which nobody held the speed: cruise is taken
    // up again only once Tachyline has switched it off and on.
    void waitForCruiseOff() { waitingForOff = true; }
    bool cruising() const { return holding; }
    const SpeedController &controller() const { return holder; }

private:
    static double driversOwn(const std::optional<double> &driver) { return driver.value_or(0.0); }

    SpeedController holder; // holds the speed while cruise is taken up
    bool holding = false; // cruise taken up
    bool waitingForOff = false;
};

#endif
