// SPDX-License-Identifier: GPL-3.0-or-later
#include "uinputstick.h"

#include <QByteArray>

#include <cstring>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

UinputStick::~UinputStick()
{
    unplug();
}

bool UinputStick::make(const QString &name, const QList<int> &axes, int maximum, const QList<int> &buttons)
{
    description = libevdev_new();
    const QByteArray local = name.toUtf8();
    libevdev_set_name(description, local.constData());
    libevdev_set_id_bustype(description, BUS_VIRTUAL);
    input_absinfo range{};
    range.maximum = maximum;
    libevdev_enable_event_type(description, EV_ABS);
    for (const int axis : axes)
        libevdev_enable_event_code(description, EV_ABS, unsigned(axis), &range);
    libevdev_enable_event_type(description, EV_KEY);
    for (const int button : buttons)
        libevdev_enable_event_code(description, EV_KEY, unsigned(button), nullptr);
    const int made = libevdev_uinput_create_from_device(description, LIBEVDEV_UINPUT_OPEN_MANAGED, &device);
    if (made != 0) {
        error = QStringLiteral("%1 cannot be made through uinput: %2")
                    .arg(name, QString::fromLocal8Bit(std::strerror(-made)));
        return false;
    }
    return true;
}

bool UinputStick::set(int axis, int value)
{
    return device && libevdev_uinput_write_event(device, EV_ABS, unsigned(axis), value) == 0
        && libevdev_uinput_write_event(device, EV_SYN, SYN_REPORT, 0) == 0;
}

bool UinputStick::press(int button, bool down)
{
    return device && libevdev_uinput_write_event(device, EV_KEY, unsigned(button), down ? 1 : 0) == 0
        && libevdev_uinput_write_event(device, EV_SYN, SYN_REPORT, 0) == 0;
}

QString UinputStick::devicePath() const
{
    const char *node = device ? libevdev_uinput_get_devnode(device) : nullptr;
    return node ? QString::fromLocal8Bit(node) : QString();
}

void UinputStick::unplug()
{
    if (device)
        libevdev_uinput_destroy(device);
    device = nullptr;
    if (description)
        libevdev_free(description);
    description = nullptr;
}
