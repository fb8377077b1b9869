// SPDX-License-Identifier: GPL-3.0-or-later
#include "evdevbuttons.h"

#include <QFile>

#include "pedal/evdevevents.h"

#include <libevdev/libevdev.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

EvdevButtons::EvdevButtons(const QString &path)
    : path(path)
{
}

EvdevButtons::~EvdevButtons()
{
    close();
}

std::optional<int> EvdevButtons::buttonCode(const QString &text)
{
    return eventCode(EV_KEY, text, 1, KEY_MAX); // 0 is no key
}

QString EvdevButtons::codeName(int code)
{
    return eventCodeName(EV_KEY, code);
}

void EvdevButtons::close()
{
    if (device)
        libevdev_free(device);
    device = nullptr;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool EvdevButtons::open(QString *why)
{
    close();
    fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("%1 cannot be read: %2 (tachyline-pedal --list shows the devices this user may read)")
                   .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    const int made = libevdev_new_from_fd(fd, &device);
    if (made != 0) {
        *why = QStringLiteral("%1 is no input device: %2").arg(path, QString::fromLocal8Bit(std::strerror(-made)));
        close();
        return false;
    }
    return true;
}

bool EvdevButtons::hasButton(int button) const
{
    return device && libevdev_has_event_code(device, EV_KEY, unsigned(button));
}

std::optional<QList<ButtonSource::Change>> EvdevButtons::read()
{
    if (!device)
        return std::nullopt;
    QList<Change> changes;
    const int status = drainEvents(device, [&changes](const input_event &event) {
        // 2 is the keyboard's repeat of a held key: still held.
        if (event.type == EV_KEY && event.value != 2)
            changes.append({ int(event.code), event.value == 1 });
    });
    if (status < 0) {
        close();
        return std::nullopt; // gone
    }
    return changes;
}
