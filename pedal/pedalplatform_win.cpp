// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the virtual pedal is a vJoy device's axis, the driver's pedal a
// joystick's axis as the system's joystick API sees it.
#include "pedalplatform.h"

#include "pedal/joystickbuttons.h"
#include "pedal/joystickpedal.h"
#include "pedal/pedalsettings.h"
#include "pedal/vjoypedal.h"

#include <QTextStream>

#include <windows.h>

namespace PedalPlatform {

std::optional<int> pedalAxis(const QString &text)
{
    return JoystickPedal::axisCode(text);
}

QString defaultPedalAxis()
{
    return QStringLiteral("Y");
}

QString pedalHelp()
{
    return QStringLiteral("Your own throttle pedal: a joystick's number, 1 to 16 (--list shows them).");
}

std::optional<int> buttonCode(const QString &text)
{
    return JoystickButtons::buttonNumber(text);
}

QString buttonName(int code)
{
    return QString::number(code);
}

bool isButtonDevice(const QString &device)
{
    return JoystickButtons::isJoystickNumber(device);
}

QString buttonHelp()
{
    return QStringLiteral("a joystick's number, 1 to 16, and a button's, 1 to 32: 1:5; --list shows them");
}

std::unique_ptr<ButtonSource> makeButtonSource(const QString &device)
{
    return std::make_unique<JoystickButtons>(device);
}

bool virtualPedalIsVJoy()
{
    return true;
}

std::optional<int> vjoyAxis(const QString &text)
{
    return VJoyPedal::axisUsage(text);
}

Opened<ThrottleOutput> makeVirtualPedal(const PedalSettings &settings, const QString &programFolder)
{
    auto device = std::make_unique<VJoyPedal>();
    if (!device->open(settings.vjoyDevice, settings.vjoyAxis, programFolder))
        return { nullptr, device->errorString(), QString() };
    const QString where
        = QStringLiteral("The virtual pedal is vJoy device %1, its %2 axis (%3): assign the game's throttle to it.")
              .arg(settings.vjoyDevice)
              .arg(VJoyPedal::axisName(settings.vjoyAxis), device->libraryPath());
    return { std::move(device), QString(), where };
}

Opened<PedalInput> openDriversPedal(const PedalSettings &settings)
{
    auto pedal = std::make_unique<JoystickPedal>();
    if (!pedal->open(settings.pedal, settings.pedalAxis, settings.pedalInverted))
        return { nullptr, pedal->errorString(), QString() };
    return { std::move(pedal), QString(), QString() };
}

int listDevices(QTextStream &out, bool watch)
{
    // Opened now, read once they have had the time to report.
    JoystickPedal::joysticks(false);
    Sleep(JoystickPedal::settleMs);
    QList<JoystickPedal::Joystick> last = JoystickPedal::joysticks();
    JoystickPedal::print(last, out);
    if (!watch)
        return 0;
    return JoystickPedal::watch(last, out);
}

void releaseNow()
{
    VJoyPedal::releaseNow();
}

} // namespace PedalPlatform
