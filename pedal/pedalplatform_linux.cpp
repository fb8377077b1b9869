// SPDX-License-Identifier: GPL-3.0-or-later
// Linux: the virtual pedal through uinput, the driver's pedal through evdev.
#include "pedalplatform.h"

#include "pedal/devicelist.h"
#include "pedal/evdevbuttons.h"
#include "pedal/evdevpedal.h"
#include "pedal/pedalsettings.h"
#include "pedal/uhidpedal.h"

#include <QCoreApplication>

namespace PedalPlatform {

std::optional<int> pedalAxis(const QString &text)
{
    return EvdevPedal::axisCode(text);
}

QString defaultPedalAxis()
{
    return QStringLiteral("ABS_Y");
}

QString pedalHelp()
{
    return QStringLiteral("Your own throttle pedal, an input device (/dev/input/by-id/...-event-joystick; --list "
                          "shows them).");
}

std::optional<int> buttonCode(const QString &text)
{
    return EvdevButtons::buttonCode(text);
}

QString buttonName(int code)
{
    return EvdevButtons::codeName(code);
}

bool isButtonDevice(const QString &)
{
    return true;
}

QString buttonHelp()
{
    return QStringLiteral("an input device, /dev/input/by-id/... best, and a button by its kernel name, "
                          "BTN_TRIGGER_HAPPY5, or number; --list shows them");
}

std::unique_ptr<ButtonSource> makeButtonSource(const QString &device)
{
    return std::make_unique<EvdevButtons>(device);
}

bool virtualPedalIsVJoy()
{
    return false;
}

std::optional<int> vjoyAxis(const QString &)
{
    return std::nullopt;
}

Opened<ThrottleOutput> makeVirtualPedal(const PedalSettings &, const QString &)
{
    auto device = std::make_unique<UhidPedal>();
    if (!device->open())
        return { nullptr, device->errorString(), QString() };
    const QString where = QStringLiteral("The virtual pedal \"%1\" is %2: assign the game's throttle to its X axis.")
                              .arg(QLatin1String(UhidPedal::deviceName), device->devicePath());
    return { std::move(device), QString(), where };
}

Opened<PedalInput> openDriversPedal(const PedalSettings &settings)
{
    auto pedal = std::make_unique<EvdevPedal>();
    if (!pedal->open(settings.pedal, settings.pedalAxis, settings.pedalInverted))
        return { nullptr, pedal->errorString(), QString() };
    return { std::move(pedal), QString(), QString() };
}

int listDevices(QTextStream &out, bool watch)
{
    const QList<DeviceList::Device> devices = DeviceList::read();
    DeviceList::print(devices, out);
    if (devices.isEmpty() || !watch)
        return 0;
    return DeviceList::watch(devices, out);
}

void releaseNow()
{
    UhidPedal::releaseNow();
}

} // namespace PedalPlatform
