// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVDEVDEVICE_H
#define EVDEVDEVICE_H

#include <QString>

struct libevdev;

// An input device (/dev/input/event*, or a link to one) opened to be read
// without waiting, with libevdev over it; closed with the object. Shares the
// device with whoever else reads it: nothing is grabbed.
class EvdevDevice
{
public:
    EvdevDevice() = default;
    ~EvdevDevice();
    EvdevDevice(EvdevDevice &&other) noexcept;
    EvdevDevice(const EvdevDevice &) = delete;
    EvdevDevice &operator=(const EvdevDevice &) = delete;
    EvdevDevice &operator=(EvdevDevice &&) = delete;

    // False when the node cannot be opened, or is no input device: then
    // unreadable() says which, errorString() says it with the path and
    // reason() is the system's own words.
    bool open(const QString &path);
    void close();

    libevdev *handle() const { return device; }
    int descriptor() const { return fd; }
    bool unreadable() const { return notOpened; }
    QString reason() const { return why; }
    QString errorString() const;

private:
    libevdev *device = nullptr;
    int fd = -1;
    QString path;
    QString why;
    bool notOpened = false;
};

#endif
