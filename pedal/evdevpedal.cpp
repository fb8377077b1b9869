// SPDX-License-Identifier: GPL-3.0-or-later
#include "evdevpedal.h"

#include "pedal/evdevevents.h"

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cstring>

std::optional<int> EvdevPedal::axisCode(const QString &text)
{
    return eventCode(EV_ABS, text, 0, ABS_MAX);
}

QString EvdevPedal::axisName(int code)
{
    return eventCodeName(EV_ABS, code);
}

bool EvdevPedal::fail(const QString &why)
{
    device.close();
    error = why;
    return false;
}

bool EvdevPedal::open(const QString &path, int code, bool invert)
{
    if (!device.open(path))
        return fail(device.errorString()
            + (device.unreadable() ? QStringLiteral(" (tachyline-pedal --list shows the pedals this user may read)")
                                   : QString()));
    libevdev *evdev = device.handle();
    if (!libevdev_has_event_code(evdev, EV_ABS, unsigned(code)))
        return fail(QStringLiteral("%1 (%2) has no axis %3 (tachyline-pedal --list shows its axes)")
                        .arg(path, QString::fromUtf8(libevdev_get_name(evdev)), axisName(code)));
    axis = code;
    inverted = invert;
    minimum = libevdev_get_abs_minimum(evdev, unsigned(code));
    maximum = libevdev_get_abs_maximum(evdev, unsigned(code));
    if (maximum <= minimum)
        return fail(QStringLiteral("%1: its axis %2 has no range (%3 to %4)")
                        .arg(path, axisName(code))
                        .arg(minimum)
                        .arg(maximum));
    label = QStringLiteral("%1, %2%3")
                .arg(QString::fromUtf8(libevdev_get_name(evdev)), axisName(code),
                    inverted ? QStringLiteral(", inverted") : QString());
    error.clear();
    return true;
}

// Whatever came since it was last read, without waiting; the axis's value is
// then the device's latest (the kernel hands reports over whole).
std::optional<double> EvdevPedal::read()
{
    if (!device.handle())
        return std::nullopt;
    // Only the state matters: libevdev keeps it as the events go by.
    const int status = drainEvents(device.handle(), [](const input_event &) {});
    if (status < 0) {
        error = QStringLiteral("%1 went away: %2").arg(label, QString::fromLocal8Bit(std::strerror(-status)));
        device.close();
        return std::nullopt;
    }
    const int value = libevdev_get_event_value(device.handle(), EV_ABS, unsigned(axis));
    const double share = std::clamp(double(value - minimum) / double(maximum - minimum), 0.0, 1.0);
    return inverted ? 1.0 - share : share;
}
