// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef UHIDPEDAL_H
#define UHIDPEDAL_H

#include "pedal/throttleoutput.h"

#include <QByteArray>
#include <QString>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// The virtual pedal on Linux: a HID joystick made through /dev/uhid, named
// "Tachyline pedal", bus virtual, with two axes of 16 bits, X carrying the
// throttle and Y still at its bottom, and two buttons that are never
// pressed. The kernel's HID driver gives it an input device (evdev, and js*)
// and a hidraw node. Why this shape, as measured with Wine 8.0 and SDL 2.26
// in Debian's own kernel:
//  - a HID parent gives it a place of its own in /sys: Wine's udev backend
//    (no SDL) keeps one device per place, and every uinput device shares
//    the empty one, so a uinput pedal is lost behind any other such device;
//  - udev's input_id makes it ID_INPUT_JOYSTICK from the two buttons
//    (BTN_TRIGGER and BTN_THUMB: joystick buttons, none in the gamepad range,
//    so nothing makes an XInput pad of it), which gives the seated user's
//    programs access; with X, Y and a trigger, SDL takes it for a joystick
//    where udev cannot be asked (Steam's runtime, Flatpak);
//  - SDL takes a joystick of exactly two axes to rest at the middle, so the
//    pedal's first reading goes out at once (with any other number it is held
//    back until the axis moves), and Wine names SDL's axes X, Y, Z... in
//    order, its evdev path ABS_X as X, and its hidraw path our usage X as X:
//    the throttle is X under every backend;
//  - Wine's DirectInput shows every axis at its middle from the moment a game
//    takes the device until the device next reports (half throttle): while
//    anybody has it open, the device reports at least every keepAliveMs,
//    counted from its last report, moving Y by one step when X stays; with
//    no reader there is nobody to hear it, and it keeps still;
//  - the kernel's HID driver gives a joystick's axes a fuzz (values closer
//    than 1/256 of the range to the last are held back: a let-go from a
//    little throttle would stay there) and a flat; open() takes both off,
//    on the input device and on its js* node.
// The kernel removes the device when the process ends, however it ends.
// Needs a QCoreApplication: the kernel's requests are answered in its loop.
class UhidPedal : public ThrottleOutput
{
public:
    static constexpr char deviceName[] = "Tachyline pedal";
    static constexpr int axisMaximum = 65535;
    // The holding pace of the pedal's loop: a game taking the device while
    // it is still sees its middle for no longer than while it holds a speed.
    static constexpr int keepAliveMs = 10;
    // A timer's wake-up comes late by up to this (a loaded or emulated
    // machine): the report while still is aimed that much early.
    static constexpr int wakeUpLateMs = 2;
    // How long open() waits for the kernel's nodes and udev's access to them.
    static constexpr int nodesWithinMs = 3000;

    UhidPedal();
    ~UhidPedal() override;
    UhidPedal(const UhidPedal &) = delete;
    UhidPedal &operator=(const UhidPedal &) = delete;

    // Makes the device, at rest, and waits until it can be read as a game
    // reads it; false, with why and the way out, when uhid is missing or may
    // not be opened, or the device's nodes never become readable.
    bool open(const QString &uhidPath = QStringLiteral("/dev/uhid"));
    bool write(double throttle) override;
    QString errorString() const override { return error; }
    // Where the game finds it: /dev/input/eventN.
    QString devicePath() const { return eventNode; }
    // Whether a reader has it open, as the kernel said last.
    bool beingRead() const { return readers; }

    // The throttle at rest, written from a signal handler (async-signal-safe):
    // a crash lets go before the kernel removes the device. The next write()
    // goes out whatever it carries, since the device no longer has it.
    static void releaseNow();

    // What the kernel and Wine's hidraw path parse.
    static QByteArray reportDescriptor();

private:
    bool fail(const QString &why);
    bool create(const QString &uhidPath);
    bool waitForStart();
    bool findNodes();
    bool passValuesAsTheyAre();
    void levelJoystickNode();
    bool send(int throttleValue, int stillValue);
    void keepAlive();
    // One event of the kernel's (a report asked for, ...) answered.
    int answerKernel();

    int fd = -1;
    int lastValue = -1;
    int still = 0; // Y: 0 or 1
    QByteArray uniq;
    QString eventNode;
    QString joystickNode;
    std::unique_ptr<QSocketNotifier> requests;
    QTimer stillReports; // keepAliveMs after the last report, while read
    bool readers = false;
    QString error;
};

#endif
