// SPDX-License-Identifier: GPL-3.0-or-later
#include "joystickbuttons.h"

#include <windows.h>

#include <mmsystem.h> // after windows.h, which it needs

namespace {
constexpr unsigned mostJoysticks = 16;

std::optional<unsigned> numberIn(const QString &text, unsigned highest)
{
    bool ok = false;
    const unsigned n = text.trimmed().toUInt(&ok);
    return ok && n >= 1 && n <= highest ? std::optional<unsigned>(n) : std::nullopt;
}
} // namespace

JoystickButtons::JoystickButtons(const QString &number)
    : number(number.trimmed())
{
}

std::optional<int> JoystickButtons::buttonNumber(const QString &text)
{
    const std::optional<unsigned> n = numberIn(text, mostButtons);
    return n ? std::optional<int>(int(*n)) : std::nullopt;
}

bool JoystickButtons::isJoystickNumber(const QString &text)
{
    return numberIn(text, mostJoysticks).has_value();
}

bool JoystickButtons::open(QString *why)
{
    gone = true;
    const std::optional<unsigned> n = numberIn(number, mostJoysticks);
    if (!n) {
        *why = QStringLiteral("\"%1\" is not a joystick's number (1 to 16; tachyline-pedal --list shows them)")
                   .arg(number);
        return false;
    }
    id = *n - 1;
    JOYCAPSW caps{};
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNBUTTONS;
    if (joyGetDevCapsW(id, &caps, sizeof caps) != JOYERR_NOERROR || joyGetPosEx(id, &info) != JOYERR_NOERROR) {
        *why = QStringLiteral("there is no joystick %1 (tachyline-pedal --list shows them)").arg(*n);
        return false;
    }
    buttonCount = int(qMin<UINT>(caps.wNumButtons, mostButtons));
    // Buttons already down when it is opened are no presses.
    held = info.dwButtons;
    gone = false;
    return true;
}

std::optional<QList<ButtonSource::Change>> JoystickButtons::read()
{
    if (gone)
        return std::nullopt;
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNBUTTONS;
    if (joyGetPosEx(id, &info) != JOYERR_NOERROR) {
        gone = true;
        return std::nullopt;
    }
    QList<Change> changes;
    const unsigned long now = info.dwButtons;
    for (int button = 1; button <= buttonCount; ++button) {
        const unsigned long bit = 1ul << (button - 1);
        if ((now & bit) != (held & bit))
            changes.append({ button, (now & bit) != 0 });
    }
    held = now;
    return changes;
}
