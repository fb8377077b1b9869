// SPDX-License-Identifier: GPL-3.0-or-later
#include "throttlemixer.h"

#include <algorithm>

ThrottleMixer::Carried ThrottleMixer::tick(const Seen &seen)
{
    Carried carried;
    waitingForOff = waitingForOff && seen.blockThere && seen.alive;
    const bool engaged = seen.blockThere && seen.alive && !waitingForOff;
    carried.idle = engaged          ? Idle::None
        : !seen.blockThere          ? Idle::NoBlock
        : waitingForOff             ? Idle::WaitingForOff
        : seen.reading.engaged != 1 ? Idle::Off
                                    : Idle::BeatStill;
    if (holding && !engaged) {
        holding = false;
        carried.letGo = !seen.blockThere ? LetGo::BlockGone
            : seen.reading.engaged == 1  ? LetGo::BeatStill
                                         : LetGo::SwitchedOff;
    } else if (!holding && engaged) {
        holding = true;
        carried.takenUp = true;
        if (seen.driver)
            holder.start(*seen.driver, seen.reading.currentSpeed);
        else
            holder.startLearned(seen.reading.currentSpeed);
    }
    const double driver = driversOwn(seen.driver);
    carried.throttle = driver;
    carried.cruising = holding;
    if (!holding)
        return carried;
    // At the tick that takes cruise up the throttle is exactly where it
    // starts: that tick ends an idle interval, and a step over it would jump
    // ahead of the driver's foot. The first step comes at the holding pace.
    const bool overridden = driver > holder.throttle();
    carried.cruise = carried.takenUp
        ? holder.throttle()
        : holder.step(seen.reading.targetSpeed, seen.reading.currentSpeed, seen.seconds, overridden);
    carried.throttle = std::max(driver, carried.cruise);
    return carried;
}

ThrottleMixer::Carried ThrottleMixer::stop(std::optional<double> driver)
{
    Carried carried;
    carried.throttle = driversOwn(driver);
    carried.idle = Idle::Stopping;
    if (holding)
        carried.letGo = LetGo::Stopping;
    holding = false;
    return carried;
}
