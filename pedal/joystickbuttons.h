// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef JOYSTICKBUTTONS_H
#define JOYSTICKBUTTONS_H

#include "pedal/buttonsource.h"

#include <QString>

#include <optional>

// The buttons of a joystick on Windows (a wheel's too), through the same
// joystick API as the driver's pedal (joyGetPosEx): by the joystick's number
// (1 to 16) and the button's (1 to 32). The API says nothing when a button
// changes: it is asked every WheelButtons::pollMs. A joystick that goes away
// is looked for again under its number.
class JoystickButtons : public ButtonSource
{
public:
    static constexpr int mostButtons = 32;

    explicit JoystickButtons(const QString &number);

    // A button's number, 1 to 32.
    static std::optional<int> buttonNumber(const QString &text);
    static bool isJoystickNumber(const QString &text);

    bool open(QString *why) override;
    bool hasButton(int button) const override { return button >= 1 && button <= buttonCount; }
    std::optional<QList<Change>> read() override;
    QString buttonName(int button) const override { return QString::number(button); }

private:
    QString number;
    unsigned id = 0; // the system's, from 0
    int buttonCount = 0;
    unsigned long held = 0; // a bit for each button down, as last read
    bool gone = true;
};

#endif
