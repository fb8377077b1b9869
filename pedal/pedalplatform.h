// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PEDALPLATFORM_H
#define PEDALPLATFORM_H

#include "pedal/buttonsource.h"
#include "pedal/pedalinput.h"
#include "pedal/throttleoutput.h"

#include <QString>

#include <memory>
#include <optional>

class PedalSettings;
class QTextStream;

// What differs by system in the pedal program, each in a half of its own
// (pedalplatform_linux.cpp, pedalplatform_win.cpp): the virtual pedal, the
// driver's pedal and how its axes are named, the device list.
namespace PedalPlatform {

// The driver's pedal's axes, by name or number; the default one's name.
std::optional<int> pedalAxis(const QString &text);
QString defaultPedalAxis();
// How --pedal names a device here, for the help.
QString pedalHelp();
// A bound button: its code by name or number, and back; whether a device's
// name is one (Windows: a joystick's number); the form for the help.
std::optional<int> buttonCode(const QString &text);
QString buttonName(int code);
bool isButtonDevice(const QString &device);
QString buttonHelp();
// A device of bound buttons, not opened yet.
std::unique_ptr<ButtonSource> makeButtonSource(const QString &device);

// Whether the virtual pedal is vJoy's (its device and axis are options).
bool virtualPedalIsVJoy();
// vJoy's axes by name (X, Y, Z, RX, RY, RZ, SL0, SL1), as HID usages.
std::optional<int> vjoyAxis(const QString &text);

// A device made or opened, or why not (with the way out).
template<typename Device> struct Opened
{
    std::unique_ptr<Device> device; // none: why says why
    QString why;
    QString where; // what the driver should look for in the game, where it is said
};

// The virtual pedal, made and at rest. programFolder: where this program
// lies, the first place a library it needs is looked for.
Opened<ThrottleOutput> makeVirtualPedal(const PedalSettings &settings, const QString &programFolder);
// The driver's pedal as the settings name it.
Opened<PedalInput> openDriversPedal(const PedalSettings &settings);
// --list: the devices and their axes now; at a terminal, then a line
// whenever an axis moves, until a stop request.
int listDevices(QTextStream &out, bool watch);
// From a signal or console handler: the virtual pedal at rest at once.
void releaseNow();

} // namespace PedalPlatform

#endif
