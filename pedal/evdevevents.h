// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVDEVEVENTS_H
#define EVDEVEVENTS_H

#include <libevdev/libevdev.h>

#include <cerrno>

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
