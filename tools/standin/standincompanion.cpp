#include "standincompanion.h"

#include "simulatedcar.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float proportional = 0.6f;
constexpr float integralGain = 0.3f;
constexpr float integralLimit = 2.0f;
// Far from the target the throttle is saturated anyway: integrating there only
// winds the controller up and makes it overshoot.
constexpr float integrateWithin = 1.0f; // m/s
} // namespace

StandinCompanion::StandinCompanion(const std::string &blockName)
    : reader(blockName)
{
}

float StandinCompanion::throttleFor(float speed, float seconds)
{
    clockMs += double(seconds) * 1000.0;
    if (!reader.engagedAndAlive(qint64(clockMs))) {
        integral = 0.0f;
        return -1.0f;
    }
    const CruiseBlockReader::Reading r = reader.read();
    const float error = r.targetSpeed - speed;
    if (std::fabs(error) < integrateWithin)
        integral = std::clamp(integral + error * seconds, -integralLimit, integralLimit);
    const float throttle
        = SimulatedCar::cruisingThrottle(r.targetSpeed) + proportional * error + integralGain * integral;
    return std::clamp(throttle, 0.0f, 1.0f);
}
