#ifndef STANDINCOMPANION_H
#define STANDINCOMPANION_H

#include "app/sharedcruiseblock.h"
#include "cruiseblockreader.h"

// The companion process, built in: while the published block says engaged, it
// works the throttle to hold the target speed with a small PI controller.
class StandinCompanion
{
public:
    explicit StandinCompanion(const std::string &blockName = cruiseBlockName);

    bool attach() { return reader.attach(); }
    CruiseBlockReader::Reading reading() const { return reader.read(); }
    // The throttle for this tick, or a negative value when cruise is not engaged.
    float throttleFor(float speed, float seconds);

private:
    CruiseBlockReader reader;
    float integral = 0.0f;
};

#endif
