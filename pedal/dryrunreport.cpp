// SPDX-License-Identifier: GPL-3.0-or-later
#include "dryrunreport.h"

namespace {
// As the mixer says it: the report works nothing out again.
const char *whyIdle(ThrottleMixer::Idle idle)
{
    switch (idle) {
    case ThrottleMixer::Idle::None: return "cruise holds";
    case ThrottleMixer::Idle::NoBlock: return "no cruise block";
    case ThrottleMixer::Idle::Off: return "cruise off";
    case ThrottleMixer::Idle::BeatStill: return "the beat stands still";
    case ThrottleMixer::Idle::WaitingForOff: return "waiting for Tachyline to switch cruise off and on";
    case ThrottleMixer::Idle::Stopping: return "let go: the pedal program stops";
    }
    return "";
}
} // namespace

void DryRunReport::report(qint64 ms, const ThrottleMixer::Seen &seen, const ThrottleMixer::Carried &carried)
{
    const bool news = carried.takenUp || carried.letGo != ThrottleMixer::LetGo::None;
    if (!news && lastMs >= 0 && ms - lastMs < 1000 / linesPerSecond)
        return;
    lastMs = ms;
    char driver[24] = "no pedal";
    if (seen.driver)
        std::snprintf(driver, sizeof driver, "pedal %.2f", *seen.driver);
    const char *why = whyIdle(carried.idle);
    std::fprintf(out, "%8lld ms  carries %.2f  (%s; %s; speed %.1f km/h, target %.1f km/h, engaged %d, %s)\n",
        static_cast<long long>(ms), carried.throttle, driver, why, double(seen.reading.currentSpeed) * 3.6,
        double(seen.reading.targetSpeed) * 3.6, seen.reading.engaged, seen.alive ? "alive" : "not alive");
    std::fflush(out);
}

void DryRunReport::stopped(qint64 ms, double throttle)
{
    std::fprintf(out, "%8lld ms  carries %.2f  (the pedal program stops)\n", static_cast<long long>(ms), throttle);
    std::fflush(out);
}
