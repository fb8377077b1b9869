#ifndef STANDINCOMPANION_H
#define STANDINCOMPANION_H

#include "app/sharedcruiseblock.h"
#include "cruiseblockreader.h"

// The companion process, built in: while the published block says engaged and
// its beat moves, it works the throttle to hold the target speed with a small
// PI controller. A beat that stands still for half a second (Tachyline stopped
// or killed) makes it let go, as a companion must.
class StandinCompanion
{
public:
    explicit StandinCompanion(const std::string &blockName = cruiseBlockName);

    bool attach() { return reader.attach(); }
    // Why the block is there but cannot be read; empty otherwise.
    QString problem() const { return reader.errorString(); }
    CruiseBlockReader::Reading reading() const { return reader.read(); }
    // The throttle for this tick, or a negative value when cruise is not engaged
    // by a Tachyline that lives. Its clock is the ticks' own.
    float throttleFor(float speed, float seconds);
    // As of the last tick: engaged in the block, but the beat stood still.
    bool lettingGo() const { return reader.stale(); }

private:
    CruiseBlockReader reader;
    float integral = 0.0f;
    double clockMs = 0.0;
};

#endif
