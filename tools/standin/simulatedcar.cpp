#include "simulatedcar.h"

#include <algorithm>

namespace {
constexpr float enginePull = 5.0f; // m/s² at full throttle
constexpr float engineBraking = 1.5f; // m/s² with the throttle closed
constexpr float brakeForce = 9.0f; // m/s² at full brake
constexpr float drag = 0.0005f; // per (m/s)²
} // namespace

float SimulatedCar::acceleration(float speed, float throttle, float brake, float clutch)
{
    // With the clutch down the engine neither pulls nor brakes.
    const float engaged = 1.0f - std::clamp(clutch, 0.0f, 1.0f);
    const float engine = engaged * (enginePull * throttle - engineBraking * (1.0f - throttle));
    return engine - brakeForce * brake - drag * speed * speed;
}

void SimulatedCar::step(float seconds)
{
    const float t = std::clamp(throttle, 0.0f, 1.0f);
    const float b = std::clamp(brake, 0.0f, 1.0f);
    speed = std::max(0.0f, speed + acceleration(speed, t, b, clutch) * seconds);
}

float SimulatedCar::cruisingThrottle(float speed)
{
    return (engineBraking + drag * speed * speed) / (enginePull + engineBraking);
}
