// SPDX-License-Identifier: GPL-3.0-or-later
#include "evdevbuttons.h"

#include "pedal/evdevevents.h"

#include <libevdev/libevdev.h>

EvdevButtons::EvdevButtons(const QString &path)
    : path(path)
{
}

std::optional<int> EvdevButtons::buttonCode(const QString &text)
{
    return eventCode(EV_KEY, text, 1, KEY_MAX); // 0 is no key
}

QString EvdevButtons::codeName(int code)
{
    return eventCodeName(EV_KEY, code);
}

bool EvdevButtons::open(QString *why)
{
    if (device.open(path))
        return true;
    *why = device.errorString();
    if (device.unreadable())
        *why += QStringLiteral(" (tachyline-pedal --list shows the devices this user may read)");
    return false;
}

bool EvdevButtons::hasButton(int button) const
{
    return device.handle() && libevdev_has_event_code(device.handle(), EV_KEY, unsigned(button));
}

std::optional<QList<ButtonSource::Change>> EvdevButtons::read()
{
    if (!device.handle())
        return std::nullopt;
    QList<Change> changes;
    const int status = drainEvents(device.handle(), [&changes](const input_event &event) {
        // 2 is the keyboard's repeat of a held key: still held.
        if (event.type == EV_KEY && event.value != 2)
            changes.append({ int(event.code), event.value == 1 });
    });
    if (status < 0) {
        device.close();
        return std::nullopt; // gone
    }
    return changes;
}
