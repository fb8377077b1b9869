#ifndef UINPUTPEDAL_H
#define UINPUTPEDAL_H

#include "pedal/throttleoutput.h"

#include <QString>

struct libevdev;
struct libevdev_uinput;

// The virtual pedal on Linux: an input device made through uinput with
// libevdev's helpers, named "Tachyline pedal", with one absolute axis, ABS_GAS
// (an accelerator pedal, as the kernel names it), and one button,
// BTN_TRIGGER, never pressed. The axis is one of the joystick axes that udev
// looks for, so it tags the device ID_INPUT_JOYSTICK: the seated user's
// programs (the game under Wine, through SDL or Wine's own udev backend) may
// open it, and list it as a game controller. The button makes it one to the
// kernel's joystick interface (/dev/input/js*) and to programs that guess
// without udev. The kernel removes the device when the process ends, however
// it ends.
class UinputPedal : public ThrottleOutput
{
public:
    static constexpr char deviceName[] = "Tachyline pedal";
    static constexpr int axisMaximum = 65535;

    UinputPedal() = default;
    ~UinputPedal() override;
    UinputPedal(const UinputPedal &) = delete;
    UinputPedal &operator=(const UinputPedal &) = delete;

    // Makes the device, at rest; false, with why and the way out, when
    // uinput is missing or may not be opened.
    bool open(const QString &uinputPath = QStringLiteral("/dev/uinput"));
    bool write(double throttle) override;
    QString errorString() const override { return error; }
    // Where the game finds it: /dev/input/eventN.
    QString devicePath() const;

    // The throttle at rest, written from a signal handler (async-signal-safe):
    // a crash lets go before the kernel removes the device.
    static void releaseNow();

private:
    bool fail(const QString &why);

    libevdev *description = nullptr;
    libevdev_uinput *device = nullptr;
    int fd = -1;
    int lastValue = -1;
    QString error;
};

#endif
