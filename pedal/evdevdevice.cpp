// SPDX-License-Identifier: GPL-3.0-or-later
#include "evdevdevice.h"

#include <QFile>

#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

EvdevDevice::~EvdevDevice()
{
    close();
}

EvdevDevice::EvdevDevice(EvdevDevice &&other) noexcept
    : device(std::exchange(other.device, nullptr))
    , fd(std::exchange(other.fd, -1))
    , path(std::move(other.path))
    , why(std::move(other.why))
    , notOpened(other.notOpened)
{
}

bool EvdevDevice::open(const QString &node)
{
    close();
    path = node;
    why.clear();
    fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    notOpened = fd < 0;
    if (notOpened) {
        why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const int made = libevdev_new_from_fd(fd, &device);
    if (made != 0) {
        why = QString::fromLocal8Bit(std::strerror(-made));
        close();
        return false;
    }
    return true;
}

void EvdevDevice::close()
{
    if (device)
        libevdev_free(device);
    device = nullptr;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

QString EvdevDevice::errorString() const
{
    if (why.isEmpty())
        return QString();
    return notOpened ? QStringLiteral("%1 cannot be read: %2").arg(path, why)
                     : QStringLiteral("%1 is no input device: %2").arg(path, why);
}
