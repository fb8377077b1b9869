// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BUTTONBINDING_H
#define BUTTONBINDING_H

#include <QString>

// One of the driver's own buttons (a wheel's) bound to a cruise action: a
// device as the system names it (Linux: an evdev node; Windows: a joystick's
// number) and a button on it (Linux: a key code; Windows: 1 to 32).
struct ButtonBinding
{
    enum Action {
        SetCoast, // as the panel's Set/Coast: short 1 km/h (Set when off), held 10
        ResumeAccel, // as Resume/Accel
        Off, // cc off: the held speed kept for Resume
        Follow, // cc follow: on at Tachyline's gap, or off
    };
    static constexpr int actionCount = 4;

    Action action = SetCoast;
    QString device;
    int button = -1;

    // As the driver reads it: "Set/Coast".
    static QString actionName(Action action)
    {
        switch (action) {
        case SetCoast: return QStringLiteral("Set/Coast");
        case ResumeAccel: return QStringLiteral("Resume/Accel");
        case Off: return QStringLiteral("Off");
        case Follow: return QStringLiteral("Follow");
        }
        return QString();
    }
    // Whether a press held long repeats the large step, as the panel's right click.
    static bool steps(Action action) { return action == SetCoast || action == ResumeAccel; }
};

#endif
