#include "uinputpedal.h"

#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

namespace {
// For releaseNow(): the device's descriptor, and the events that put the
// axis at rest, made before any signal can need them.
std::atomic<int> liveFd{ -1 };
input_event atRest[2];
} // namespace

UinputPedal::~UinputPedal()
{
    liveFd = -1;
    if (device)
        libevdev_uinput_destroy(device);
    if (description)
        libevdev_free(description);
    if (fd >= 0)
        ::close(fd);
}

bool UinputPedal::fail(const QString &why)
{
    error = why;
    return false;
}

bool UinputPedal::open(const QString &uinputPath)
{
    const QByteArray path = uinputPath.toLocal8Bit();
    fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    // No node, or a node with no driver behind it: the module is not loaded.
    if (fd < 0 && (errno == ENOENT || errno == ENODEV || errno == ENXIO))
        return fail(QStringLiteral("%1 is missing: the uinput module is not loaded. Load it with "
                                   "\"sudo modprobe uinput\" (and at every start with "
                                   "\"echo uinput | sudo tee /etc/modules-load.d/uinput.conf\").")
                        .arg(uinputPath));
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        return fail(QStringLiteral("%1 may not be opened by this user (%2). Install the udev rule that comes "
                                   "with Tachyline, which lets the user at the computer's seat use it: \"sudo cp "
                                   "packaging/linux/60-tachyline-pedal.rules /etc/udev/rules.d/ && sudo udevadm "
                                   "control --reload && sudo udevadm trigger --sysname-match=uinput\".")
                        .arg(uinputPath, QString::fromLocal8Bit(std::strerror(errno))));
    if (fd < 0)
        return fail(
            QStringLiteral("%1 cannot be opened: %2.").arg(uinputPath, QString::fromLocal8Bit(std::strerror(errno))));

    description = libevdev_new();
    libevdev_set_name(description, deviceName);
    libevdev_set_id_bustype(description, BUS_VIRTUAL);
    libevdev_set_id_version(description, 1);
    input_absinfo axis{};
    axis.minimum = 0;
    axis.maximum = axisMaximum;
    libevdev_enable_event_type(description, EV_ABS);
    libevdev_enable_event_code(description, EV_ABS, ABS_GAS, &axis);
    libevdev_enable_event_type(description, EV_KEY);
    libevdev_enable_event_code(description, EV_KEY, BTN_TRIGGER, nullptr);
    const int made = libevdev_uinput_create_from_device(description, fd, &device);
    if (made != 0)
        return fail(QStringLiteral("the virtual pedal cannot be made through %1: %2.")
                        .arg(uinputPath, QString::fromLocal8Bit(std::strerror(-made))));
    atRest[0].type = EV_ABS;
    atRest[0].code = ABS_GAS;
    atRest[1].type = EV_SYN;
    atRest[1].code = SYN_REPORT;
    liveFd = libevdev_uinput_get_fd(device);
    return write(0.0);
}

bool UinputPedal::write(double throttle)
{
    if (!device)
        return fail(QStringLiteral("the virtual pedal is not there"));
    const int value = int(std::lround(std::clamp(throttle, 0.0, 1.0) * axisMaximum));
    if (value == lastValue)
        return true; // the game has it already
    const int written = libevdev_uinput_write_event(device, EV_ABS, ABS_GAS, value);
    const int synced = written == 0 ? libevdev_uinput_write_event(device, EV_SYN, SYN_REPORT, 0) : written;
    if (synced != 0)
        return fail(QStringLiteral("the virtual pedal can no longer be written: %1.")
                        .arg(QString::fromLocal8Bit(std::strerror(-synced))));
    lastValue = value;
    return true;
}

QString UinputPedal::devicePath() const
{
    const char *node = device ? libevdev_uinput_get_devnode(device) : nullptr;
    return node ? QString::fromLocal8Bit(node) : QString();
}

void UinputPedal::releaseNow()
{
    const int out = liveFd;
    if (out >= 0) {
        const ssize_t ignored = ::write(out, atRest, sizeof atRest);
        (void)ignored;
    }
}
