// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef STANDINPEDAL_H
#define STANDINPEDAL_H

#include "block/cruiseblockreader.h"
#include "block/sharedcruiseblock.h"
#include "pedal/throttlemixer.h"

#include <string>

// The pedal program's own mixing and speed controller, linked in, between the
// published block and the stand-in's car: the car gets the driver's throttle,
// or while the block says engaged and its beat moves, the larger of his and
// the cruise's. A beat that stands still for half a second (Tachyline stopped
// or killed) makes it let go, as the pedal program does. Its clock is the
// stand-in's ticks.
class StandinPedal
{
public:
    explicit StandinPedal(const std::string &blockName = cruiseBlockName);

    bool attach() { return reader.attach(); }
    // Why the block is there but cannot be read; empty otherwise.
    QString problem() const { return reader.errorString(); }
    CruiseBlockReader::Reading reading() const { return reader.read(); }
    // The throttle the car gets for this tick, the driver's pedal at this.
    float carry(float driversThrottle, float seconds);
    // Cruise taken up, as of the last tick.
    bool holding() const { return mixer.cruising(); }
    // As of the last tick: engaged in the block, but the beat stood still.
    bool lettingGo() const { return reader.stale(); }

private:
    CruiseBlockReader reader;
    ThrottleMixer mixer;
    double clockMs = 0.0;
};

#endif
