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
    const bool overridden = driver > holder.throttle();
    carried.cruise = holder.step(seen.reading.targetSpeed, seen.reading.currentSpeed, seen.seconds, overridden);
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
