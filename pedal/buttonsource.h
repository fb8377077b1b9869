// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BUTTONSOURCE_H
#define BUTTONSOURCE_H

#include <QList>
#include <QString>

#include <optional>

// An input device of the driver's whose buttons are bound (a wheel), read for
// presses and releases. One half per system (evdev on Linux, the joystick API
// on Windows); a device that goes away is opened again by its name when it
// comes back.
class ButtonSource
{
public:
    struct Change
    {
        int button = 0;
        bool pressed = false;
    };

    virtual ~ButtonSource() = default;
    // Opens the device afresh; false, with why, when it is not there or
    // cannot be read.
    virtual bool open(QString *why) = 0;
    virtual bool hasButton(int button) const = 0;
    // The presses and releases since the last read, in order; none once the
    // device went away (then closed, until open() again).
    virtual std::optional<QList<Change>> read() = 0;
    // Readable when the device reports; -1 for one that has to be asked.
    virtual int descriptor() const { return -1; }
    // A button as the driver names it here: "BTN_TRIGGER_HAPPY5", "5".
    virtual QString buttonName(int button) const = 0;
};

#endif
