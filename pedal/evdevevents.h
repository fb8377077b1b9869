// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVDEVEVENTS_H
#define EVDEVEVENTS_H

#include <QString>

#include <libevdev/libevdev.h>

#include <cerrno>
#include <optional>

// A code of an event type (an axis, a key) by its kernel name, ABS_Y or
// BTN_TRIGGER_HAPPY5, or by its number, from lowest to highest.
inline std::optional<int> eventCode(unsigned type, const QString &text, int lowest, int highest)
{
    bool number = false;
    int code = text.trimmed().toInt(&number);
    if (!number)
        code = libevdev_event_code_from_name(type, text.trimmed().toUpper().toLatin1().constData());
    return code >= lowest && code <= highest ? std::optional<int>(code) : std::nullopt;
}

// A code's kernel name, or its number where it has none.
inline QString eventCodeName(unsigned type, int code)
{
    const char *name = libevdev_event_code_get_name(type, unsigned(code));
    return name ? QString::fromLatin1(name) : QString::number(code);
}

// Every event an input device has reported since it was last read, without
// waiting, each handed to each(); after reports the kernel dropped, the
// changes of state libevdev works out in their place. 0 once they are all
// read; a negative error when the device went away.
template<typename Each> int drainEvents(libevdev *device, Each each)
{
    input_event event;
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
        const int status = libevdev_next_event(device, flags, &event);
        if (status == LIBEVDEV_READ_STATUS_SYNC) {
            flags = LIBEVDEV_READ_FLAG_SYNC;
        } else if (status == -EAGAIN && flags == LIBEVDEV_READ_FLAG_SYNC) {
            flags = LIBEVDEV_READ_FLAG_NORMAL;
            continue;
        } else if (status == -EAGAIN) {
            return 0;
        } else if (status < 0) {
            return status;
        }
        each(event);
    }
}

#endif
