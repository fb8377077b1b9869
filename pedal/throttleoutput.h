// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef THROTTLEOUTPUT_H
#define THROTTLEOUTPUT_H

#include <QString>

// Where the carried throttle goes: the virtual pedal that the game reads,
// written at every tick of the loop. One half per system (uinput on Linux).
class ThrottleOutput
{
public:
    virtual ~ThrottleOutput() = default;
    // From 0 (at rest) to 1 (floored); false, with errorString(), when the game
    // can no longer be given it.
    virtual bool write(double throttle) = 0;
    virtual QString errorString() const { return QString(); }
};

// No device: for --dry-run, where the loop only says what it would carry.
class NoOutput : public ThrottleOutput
{
public:
    bool write(double) override { return true; }
};

#endif
