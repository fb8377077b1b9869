// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UINPUTSTICK_H
#define UINPUTSTICK_H

#include <QList>
#include <QString>

struct libevdev;
struct libevdev_uinput;

// A joystick of a test's own, made through uinput (Linux): the driver's pedal
// that tachyline-pedal carries, or another virtual device beside the pedal.
// Gone with the object, as an unplugged one is.
class UinputStick
{
public:
    UinputStick() = default;
    ~UinputStick();
    UinputStick(const UinputStick &) = delete;
    UinputStick &operator=(const UinputStick &) = delete;

    // Absolute axes from 0 to maximum, at rest at 0, and the buttons named.
    bool make(const QString &name, const QList<int> &axes, int maximum, const QList<int> &buttons);
    QString errorString() const { return error; }
    // One report: the axis at this value.
    bool set(int axis, int value);
    // One report: the button down or up.
    bool press(int button, bool down);
    // /dev/input/eventN
    QString devicePath() const;
    void unplug();

private:
    libevdev *description = nullptr;
    libevdev_uinput *device = nullptr;
    QString error;
};

#endif
