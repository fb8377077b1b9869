// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVDEVPEDAL_H
#define EVDEVPEDAL_H

#include "pedal/evdevdevice.h"
#include "pedal/pedalinput.h"

#include <QString>

#include <optional>

// The driver's own pedal on Linux: one absolute axis of an input device
// (/dev/input/event*, or its /dev/input/by-id/ name), read with libevdev
// without waiting, its range from the device, 0 at rest; inverted for pedals
// that rest at the top of their range. Its descriptor becomes readable with
// every report the device makes. A device that goes away (unplugged) is let
// go, and reads as none from then on.
class EvdevPedal : public PedalInput
{
public:
    // An axis by its kernel name (ABS_Y) or number (1); none when it is neither.
    static std::optional<int> axisCode(const QString &text);
    static QString axisName(int code);

    // False, with why, when the device cannot be read or has no such axis.
    bool open(const QString &path, int axis, bool inverted);
    std::optional<double> read() override;
    QString description() const override { return label; }
    int descriptor() const override { return device.descriptor(); }
    QString errorString() const { return error; }

private:
    bool fail(const QString &why);

    EvdevDevice device;
    int axis = 0;
    bool inverted = false;
    int minimum = 0;
    int maximum = 1;
    QString label;
    QString error;
};

#endif
