// SPDX-License-Identifier: GPL-3.0-or-later
#include "devicelist.h"

#include "pedal/evdevbuttons.h"
#include "pedal/evdevdevice.h"
#include "pedal/evdevevents.h"
#include "pedal/evdevpedal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>

#include <libevdev/libevdev.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {
int nodeNumber(const QString &name)
{
    return name.mid(int(qstrlen("event"))).toInt();
}

// A controller's button: named BTN_, neither a mouse's nor a drawing tablet's.
bool isButton(int code)
{
    const char *name = libevdev_event_code_get_name(EV_KEY, unsigned(code));
    return name && qstrncmp(name, "BTN_", 4) == 0 && !(code >= BTN_MOUSE && code < BTN_JOYSTICK)
        && !(code >= BTN_DIGI && code < BTN_WHEEL);
}

DeviceList::Device examine(const QString &path)
{
    DeviceList::Device device;
    device.path = path;
    EvdevDevice opened;
    if (!opened.open(path)) {
        device.refusal = opened.reason();
        return device;
    }
    libevdev *evdev = opened.handle();
    device.name = QString::fromUtf8(libevdev_get_name(evdev));
    for (int code = 0; code <= ABS_MAX; ++code) {
        if (!libevdev_has_event_code(evdev, EV_ABS, unsigned(code)) || code >= ABS_MT_SLOT)
            continue;
        device.axes.append({ code, libevdev_get_abs_minimum(evdev, unsigned(code)),
            libevdev_get_abs_maximum(evdev, unsigned(code)), libevdev_get_event_value(evdev, EV_ABS, unsigned(code)) });
    }
    for (int code = 0; code <= KEY_MAX; ++code) {
        if (libevdev_has_event_code(evdev, EV_KEY, unsigned(code)) && isButton(code))
            device.buttons.append(code);
    }
    return device;
}

double share(const DeviceList::Axis &axis)
{
    return axis.maximum > axis.minimum ? double(axis.value - axis.minimum) / double(axis.maximum - axis.minimum) : 0.0;
}
} // namespace

QList<DeviceList::Device> DeviceList::read(const QString &folder, const QString &links)
{
    QStringList nodes = QDir(folder).entryList({ QStringLiteral("event*") }, QDir::System | QDir::Files);
    std::sort(
        nodes.begin(), nodes.end(), [](const QString &a, const QString &b) { return nodeNumber(a) < nodeNumber(b); });
    QList<Device> devices;
    for (const QString &node : nodes) {
        Device device = examine(QDir(folder).filePath(node));
        if (device.refusal.isEmpty() && device.axes.isEmpty() && device.buttons.isEmpty())
            continue; // keys and mice: no pedal there, nor a wheel's buttons
        for (const QFileInfo &link : QDir(links).entryInfoList(QDir::System | QDir::Files)) {
            if (link.isSymLink() && QFileInfo(link.symLinkTarget()).fileName() == node)
                device.stableName = link.absoluteFilePath();
        }
        devices.append(device);
    }
    return devices;
}

void DeviceList::print(const QList<Device> &devices, QTextStream &out)
{
    if (devices.isEmpty()) {
        out << "No input devices with axes or buttons that this user may see (in /dev/input): is the pedal "
               "plugged in?"
            << Qt::endl;
        return;
    }
    for (const Device &device : devices) {
        out << device.path;
        if (!device.refusal.isEmpty()) {
            out << ": cannot be read (" << device.refusal << ")" << Qt::endl;
            continue;
        }
        out << "  " << device.name << Qt::endl;
        if (!device.stableName.isEmpty())
            out << "    --pedal " << device.stableName << Qt::endl;
        for (const Axis &axis : device.axes)
            out << QStringLiteral("    --pedal-axis %1  %2 to %3, now %4 (%5)")
                       .arg(EvdevPedal::axisName(axis.code), -12)
                       .arg(axis.minimum)
                       .arg(axis.maximum)
                       .arg(axis.value)
                       .arg(share(axis), 0, 'f', 2)
                << Qt::endl;
        if (device.buttons.isEmpty())
            continue;
        QStringList names;
        for (const int code : device.buttons)
            names << EvdevButtons::codeName(code);
        out << QStringLiteral("    buttons (DEVICE:BUTTON for --set-button and the others): %1")
                   .arg(names.join(QLatin1Char(' ')))
            << Qt::endl;
    }
}

namespace {
// One device of the list, open while it is watched.
struct Watched
{
    DeviceList::Device device;
    EvdevDevice evdev;
    QString name() const { return device.stableName.isEmpty() ? device.path : device.stableName; }
};

void report(Watched &watched, const input_event &event, QTextStream &out)
{
    if (event.type == EV_KEY && isButton(event.code) && event.value != 2) {
        const QString button = EvdevButtons::codeName(event.code);
        out << QStringLiteral("%1 %2 %3  (%1:%2)")
                   .arg(watched.name(), button, event.value ? QStringLiteral("pressed") : QStringLiteral("released"))
            << Qt::endl;
        return;
    }
    if (event.type != EV_ABS)
        return;
    for (DeviceList::Axis &was : watched.device.axes) {
        DeviceList::Axis axis = was;
        axis.value = event.value;
        if (was.code != event.code || std::fabs(share(axis) - share(was)) < 0.1)
            continue;
        out << QStringLiteral("%1 %2: %3 (%4)  %5")
                   .arg(watched.name(), EvdevPedal::axisName(axis.code))
                   .arg(axis.value)
                   .arg(share(axis), 0, 'f', 2)
                   .arg(watched.device.name)
            << Qt::endl;
        was = axis;
    }
}

// Everything the device reported since the last look; false once it is gone.
bool drain(Watched &watched, QTextStream &out)
{
    if (drainEvents(watched.evdev.handle(), [&](const input_event &event) { report(watched, event, out); }) == 0)
        return true;
    out << QStringLiteral("%1 is gone.").arg(watched.name()) << Qt::endl;
    return false;
}
} // namespace

int DeviceList::watch(const QList<Device> &devices, QTextStream &out)
{
    out << "Press the pedal or a button: a line for every axis that moves and every button (Ctrl+C ends)." << Qt::endl;
    std::vector<Watched> watched;
    watched.reserve(size_t(devices.size()));
    for (const Device &device : devices) {
        if (!device.refusal.isEmpty())
            continue;
        Watched one;
        one.device = device;
        if (one.evdev.open(device.path))
            watched.push_back(std::move(one));
    }
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (Watched &one : watched) {
        notifiers.push_back(std::make_unique<QSocketNotifier>(one.evdev.descriptor(), QSocketNotifier::Read));
        QSocketNotifier *notifier = notifiers.back().get();
        QObject::connect(notifier, &QSocketNotifier::activated, [&one, notifier, &out] {
            if (!drain(one, out))
                notifier->setEnabled(false);
        });
    }
    const int code = QCoreApplication::exec();
    notifiers.clear(); // before the devices they watch close
    return code;
}
