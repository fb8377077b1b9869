#ifndef FOLLOWRULE_H
#define FOLLOWRULE_H

#include "app/followgap.h"
#include "cruise/carpositions.h"

#include <optional>

// Following a slower car at a time gap, as a rule of numbers alone: given the
// held speed, the driver's speed and the car ahead (if any), the limit that
// the published target must not pass, moved smoothly at most fallRate down
// and climbRate up per second, never below the coast floor, never above the
// held speed; or that cruise must be handed back, as a cruise control that
// may not brake must not pretend it can.
class FollowRule
{
public:
    static constexpr double shortestGap = FollowGap::shortest; // s, the choices the driver has
    static constexpr double longestGap = FollowGap::longest;
    static constexpr float fallRate = 4.0f; // m/s per second
    static constexpr float climbRate = 2.0f;
    static constexpr double closingLimit = 2.0; // s to collision: hand back below it
    static constexpr double settleSeconds = 3.0; // how quickly the gap is made good

    enum class Verdict { Follow, TooClose };

    // A new limit from the latest positions, seconds after the one before.
    Verdict update(float heldSpeed, float ownSpeed, const std::optional<CarPositions::Ahead> &ahead, double gapSeconds,
        double seconds, float floor);
    // Starts again at the held speed: cruise went on, or following was turned on.
    void reset() { limiting = false; }
    // Whether the target is lowered, and to what (in m/s).
    bool isLimiting() const { return limiting; }
    float limit() const { return current; }

private:
    bool limiting = false;
    float current = 0.0f;
};

#endif
