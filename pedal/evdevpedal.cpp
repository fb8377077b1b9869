// SPDX-License-Identifier: GPL-3.0-or-later
#include "evdevpedal.h"

#include "pedal/evdevevents.h"

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

EvdevPedal::~EvdevPedal()
{
    close();
}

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
    close();
    error = why;
    return false;
}

void EvdevPedal::close()
{
    if (device)
        libevdev_free(device);
    device = nullptr;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool EvdevPedal::open(const QString &path, int code, bool invert)
{
    const QByteArray local = path.toLocal8Bit();
    fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QStringLiteral("%1 cannot be read: %2 (tachyline-pedal --list shows the pedals this user "
                                   "may read)")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    const int made = libevdev_new_from_fd(fd, &device);
    if (made != 0)
        return fail(
            QStringLiteral("%1 is no input device: %2").arg(path, QString::fromLocal8Bit(std::strerror(-made))));
    if (!libevdev_has_event_code(device, EV_ABS, unsigned(code)))
        return fail(QStringLiteral("%1 (%2) has no axis %3 (tachyline-pedal --list shows its axes)")
                        .arg(path, QString::fromUtf8(libevdev_get_name(device)), axisName(code)));
    axis = code;
    inverted = invert;
    minimum = libevdev_get_abs_minimum(device, unsigned(code));
    maximum = libevdev_get_abs_maximum(device, unsigned(code));
    if (maximum <= minimum)
        return fail(QStringLiteral("%1: its axis %2 has no range (%3 to %4)")
                        .arg(path, axisName(code))
                        .arg(minimum)
                        .arg(maximum));
    label = QStringLiteral("%1, %2%3")
                .arg(QString::fromUtf8(libevdev_get_name(device)), axisName(code),
                    inverted ? QStringLiteral(", inverted") : QString());
    error.clear();
    return true;
}

// Whatever came since it was last read, without waiting; the axis's value is
// then the device's latest (the kernel hands reports over whole).
std::optional<double> EvdevPedal::read()
{
    if (!device)
        return std::nullopt;
    // Only the state matters: libevdev keeps it as the events go by.
    const int status = drainEvents(device, [](const input_event &) {});
    if (status < 0) {
        error = QStringLiteral("%1 went away: %2").arg(label, QString::fromLocal8Bit(std::strerror(-status)));
        close();
        return std::nullopt;
    }
    const int value = libevdev_get_event_value(device, EV_ABS, unsigned(axis));
    const double share = std::clamp(double(value - minimum) / double(maximum - minimum), 0.0, 1.0);
    return inverted ? 1.0 - share : share;
}
