#ifndef SIMULATEDCAR_H
#define SIMULATEDCAR_H

// A very simple car: speed from throttle, engine braking, brake and drag.
class SimulatedCar
{
public:
    float speed = 0.0f; // m/s
    float throttle = 0.0f;
    float brake = 0.0f;
    float clutch = 0.0f;

    void step(float seconds);
    // The throttle that holds a speed on the level: what a companion may feed forward.
    static float cruisingThrottle(float speed);

private:
    static float acceleration(float speed, float throttle, float brake, float clutch);
};

#endif
