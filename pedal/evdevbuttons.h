// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef EVDEVBUTTONS_H
#define EVDEVBUTTONS_H

#include "pedal/buttonsource.h"
#include "pedal/evdevdevice.h"

#include <QString>

#include <optional>

// The buttons of an input device on Linux (/dev/input/event*, or better its
// /dev/input/by-id/ name, which stays when it is plugged in again), read with
// libevdev without waiting; buttons by key code. Shares the device with
// whoever else reads it: nothing is grabbed.
class EvdevButtons : public ButtonSource
{
public:
    explicit EvdevButtons(const QString &path);

    // A key code by its kernel name (BTN_TRIGGER_HAPPY5, KEY_A) or number.
    static std::optional<int> buttonCode(const QString &text);
    static QString codeName(int code);

    bool open(QString *why) override;
    bool hasButton(int button) const override;
    std::optional<QList<Change>> read() override;
    int descriptor() const override { return device.descriptor(); }
    QString buttonName(int button) const override { return codeName(button); }

private:
    QString path;
    EvdevDevice device;
};

#endif
