#include "followrule.h"

#include <algorithm>
#include <cmath>
#include <limits>

FollowRule::Verdict FollowRule::update(float heldSpeed, float ownSpeed, const std::optional<CarPositions::Ahead> &ahead,
    double gapSeconds, double seconds, float floor)
{
    double wanted = heldSpeed;
    if (ahead) {
        const double closing = double(ownSpeed) - ahead->speed;
        const double toCollision = closing > 0.0 ? ahead->distance / closing : std::numeric_limits<double>::infinity();
        const double gap
            = ownSpeed > 0.0f ? ahead->distance / double(ownSpeed) : std::numeric_limits<double>::infinity();
        if (toCollision < closingLimit || gap < gapSeconds / 3.0)
            return Verdict::TooClose;
        // The speed that makes the distance good within a few seconds: the
        // car ahead's own, and more while the gap is longer than chosen.
        wanted = ahead->speed + (ahead->distance - gapSeconds * ahead->speed) / settleSeconds;
    }
    wanted = std::clamp(wanted, double(floor), double(heldSpeed));
    // A held speed the driver lowered below the limit is published as it is.
    const double from = limiting ? std::min(double(current), double(heldSpeed)) : double(heldSpeed);
    const double step = (wanted < from ? fallRate : climbRate) * std::max(0.0, seconds);
    const double next = wanted < from ? std::max(wanted, from - step) : std::min(wanted, from + step);
    limiting = next < double(heldSpeed);
    current = limiting ? float(next) : heldSpeed;
    return Verdict::Follow;
}
