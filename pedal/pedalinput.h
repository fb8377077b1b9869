#ifndef PEDALINPUT_H
#define PEDALINPUT_H

#include <QString>

#include <optional>

// The driver's own throttle pedal, read at every tick of the loop. One half
// per system (evdev on Linux).
class PedalInput
{
public:
    virtual ~PedalInput() = default;
    // Its throttle from 0 (at rest) to 1 (floored); none once it went away
    // (unplugged), and for good.
    virtual std::optional<double> read() = 0;
    // As the driver knows it: its name and axis.
    virtual QString description() const = 0;
};

#endif
