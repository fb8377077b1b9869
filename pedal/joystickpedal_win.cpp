// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the driver's pedal through the system's joystick API (winmm).
#include "joystickpedal.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

#include <windows.h>

#include <mmsystem.h> // after windows.h, which it needs
#define DIRECTINPUT_VERSION 0x0800
#include <dinput.h>

namespace {
const char *const axisLetters[] = { "X", "Y", "Z", "R", "U", "V" };
constexpr unsigned mostJoysticks = 16;

// An axis's range as the device says, and whether it has it.
bool rangeOf(const JOYCAPSW &caps, int axis, unsigned *minimum, unsigned *maximum)
{
    const UINT ranges[][2] = { { caps.wXmin, caps.wXmax }, { caps.wYmin, caps.wYmax }, { caps.wZmin, caps.wZmax },
        { caps.wRmin, caps.wRmax }, { caps.wUmin, caps.wUmax }, { caps.wVmin, caps.wVmax } };
    const UINT flags[] = { 0, 0, JOYCAPS_HASZ, JOYCAPS_HASR, JOYCAPS_HASU, JOYCAPS_HASV };
    if (flags[axis] != 0 && !(caps.wCaps & flags[axis]))
        return false;
    *minimum = ranges[axis][0];
    *maximum = ranges[axis][1];
    return *maximum > *minimum;
}

unsigned valueOf(const JOYINFOEX &info, int axis)
{
    const DWORD values[] = { info.dwXpos, info.dwYpos, info.dwZpos, info.dwRpos, info.dwUpos, info.dwVpos };
    return unsigned(values[axis]);
}

// The game controllers as DirectInput lists them: its product name and the
// vendor and product in guidProduct.
struct Named
{
    unsigned vendor = 0;
    unsigned product = 0;
    QString name;
};

BOOL CALLBACK addNamed(LPCDIDEVICEINSTANCEW instance, LPVOID context)
{
    Named named;
    named.vendor = LOWORD(instance->guidProduct.Data1);
    named.product = HIWORD(instance->guidProduct.Data1);
    named.name = QString::fromWCharArray(instance->tszProductName);
    static_cast<QList<Named> *>(context)->append(named);
    return DIENUM_CONTINUE;
}

QList<Named> gameControllers()
{
    QList<Named> found;
    IDirectInput8W *input = nullptr;
    if (FAILED(DirectInput8Create(GetModuleHandleW(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8W,
            reinterpret_cast<void **>(&input), nullptr)))
        return found;
    input->EnumDevices(DI8DEVCLASS_GAMECTRL, addNamed, &found, DIEDFL_ATTACHEDONLY);
    input->Release();
    return found;
}

// The joystick API numbers the joysticks as DirectInput lists them under
// Wine, and by its own order on Windows: the one at the same place if it is
// the same vendor's and product, else the first that is.
QString nameOf(const JoystickPedal::Joystick &joystick, const QList<Named> &named, const QString &driversName)
{
    const int place = joystick.number - 1;
    const auto same = [&](const Named &n) { return n.vendor == joystick.vendor && n.product == joystick.product; };
    if (place < named.size() && same(named.at(place)))
        return named.at(place).name;
    const auto found = std::find_if(named.cbegin(), named.cend(), same);
    return found != named.cend() ? found->name : driversName;
}
} // namespace

std::optional<int> JoystickPedal::axisCode(const QString &text)
{
    for (int i = 0; i < int(std::size(axisLetters)); ++i) {
        if (text.trimmed().compare(QLatin1String(axisLetters[i]), Qt::CaseInsensitive) == 0)
            return i;
    }
    return std::nullopt;
}

QString JoystickPedal::axisName(int code)
{
    return code >= 0 && code < int(std::size(axisLetters)) ? QLatin1String(axisLetters[code]) : QString::number(code);
}

QList<JoystickPedal::Joystick> JoystickPedal::joysticks(bool named)
{
    const QList<Named> names = named ? gameControllers() : QList<Named>();
    QList<Joystick> found;
    for (unsigned id = 0; id < mostJoysticks; ++id) {
        JOYCAPSW caps{};
        JOYINFOEX info{};
        info.dwSize = sizeof info;
        info.dwFlags = JOY_RETURNALL;
        if (joyGetDevCapsW(id, &caps, sizeof caps) != JOYERR_NOERROR || joyGetPosEx(id, &info) != JOYERR_NOERROR)
            continue;
        Joystick joystick;
        joystick.number = int(id) + 1;
        joystick.vendor = caps.wMid;
        joystick.product = caps.wPid;
        joystick.name = named ? nameOf(joystick, names, QString::fromWCharArray(caps.szPname)) : QString();
        joystick.buttonCount = int(std::min<UINT>(caps.wNumButtons, 32));
        joystick.buttons = info.dwButtons;
        for (int axis = 0; axis < int(std::size(axisLetters)); ++axis) {
            Axis a;
            a.code = axis;
            if (rangeOf(caps, axis, &a.minimum, &a.maximum)) {
                a.value = valueOf(info, axis);
                joystick.axes.append(a);
            }
        }
        found.append(joystick);
    }
    return found;
}

void JoystickPedal::print(const QList<Joystick> &joysticks, QTextStream &out)
{
    if (joysticks.isEmpty()) {
        out << "No joysticks that Windows knows of: is the pedal plugged in? (Without one the virtual pedal "
               "carries the cruise's throttle alone.)"
            << Qt::endl;
        return;
    }
    for (const Joystick &joystick : joysticks)
        printOne(joystick, out);
}

void JoystickPedal::printOne(const Joystick &joystick, QTextStream &out)
{
    out << "--pedal " << joystick.number << "  " << joystick.name << Qt::endl;
    for (const Axis &axis : joystick.axes)
        out << QStringLiteral("    --pedal-axis %1  %2 to %3, now %4 (%5)")
                   .arg(axisName(axis.code), -2)
                   .arg(axis.minimum)
                   .arg(axis.maximum)
                   .arg(axis.value)
                   .arg((double(axis.value) - double(axis.minimum)) / double(axis.maximum - axis.minimum), 0, 'f', 2)
            << Qt::endl;
    if (joystick.buttonCount > 0)
        out << QStringLiteral("    buttons 1 to %1 (DEVICE:BUTTON for --set-button and the others: %2:1)")
                   .arg(joystick.buttonCount)
                   .arg(joystick.number)
            << Qt::endl;
}

int JoystickPedal::watch(QList<Joystick> seen, QTextStream &out)
{
    out << "Press the pedal or a button: a line for every axis that moves and every button, and for every "
           "joystick that comes or goes "
           "(Ctrl+C ends)."
        << Qt::endl;
    const auto numbers = [](const QList<Joystick> &list) {
        QList<int> all;
        for (const Joystick &joystick : list)
            all.append(joystick.number);
        return all;
    };
    const auto names = [] {
        QStringList all;
        for (const Named &named : gameControllers())
            all.append(named.name);
        all.sort();
        return all;
    };
    QStringList seenNames = names();
    // When joysticks come or go, the system may number them afresh, and
    // keep a number for one that is gone: once they have had settleMs to
    // report, each is known again by its name.
    int changedForMs = -1;
    QTimer poll;
    const int pollMs = 100;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QList<Joystick> current = joysticks(false);
        const QStringList currentNames = names();
        if ((numbers(current) != numbers(seen) || currentNames != seenNames) && changedForMs < 0)
            changedForMs = 0;
        if (changedForMs < 0) {
            for (int i = 0; i < current.size(); ++i)
                reportMoves(&seen[i], current.at(i), out);
            return;
        }
        if ((changedForMs += pollMs) < settleMs)
            return;
        changedForMs = -1;
        const QList<Joystick> named = joysticks();
        const QStringList nowNames = names();
        // As many of a name gone as there are fewer of it now.
        for (const Joystick &before : seen) {
            const int fewer = int(seenNames.count(before.name) - nowNames.count(before.name));
            const int earlier = int(std::count_if(seen.cbegin(), seen.cend(),
                [&](const Joystick &j) { return j.name == before.name && j.number < before.number; }));
            if (earlier < fewer)
                out << "--pedal " << before.number << "  " << before.name << ": gone" << Qt::endl;
        }
        const auto same = [](const Joystick &a, const Joystick &b) { return a.number == b.number && a.name == b.name; };
        for (const Joystick &now : named) {
            if (std::none_of(seen.cbegin(), seen.cend(), [&](const Joystick &before) { return same(before, now); }))
                printOne(now, out);
        }
        seen = named;
        seenNames = nowNames;
    });
    poll.start(pollMs);
    return QCoreApplication::exec();
}

void JoystickPedal::reportMoves(Joystick *before, const Joystick &now, QTextStream &out)
{
    for (const Axis &axis : now.axes) {
        for (Axis &was : before->axes) {
            const double range = double(axis.maximum) - double(axis.minimum);
            if (was.code != axis.code || std::fabs(double(axis.value) - double(was.value)) < range / 10.0)
                continue;
            out << QStringLiteral("--pedal %1 --pedal-axis %2: %3  %4")
                       .arg(now.number)
                       .arg(axisName(axis.code))
                       .arg(axis.value)
                       .arg(before->name)
                << Qt::endl;
            was = axis;
        }
    }
    for (int button = 1; button <= now.buttonCount; ++button) {
        const unsigned long bit = 1ul << (button - 1);
        if ((now.buttons & bit) == (before->buttons & bit))
            continue;
        out << QStringLiteral("%1:%2 %3  %4")
                   .arg(now.number)
                   .arg(button)
                   .arg((now.buttons & bit) ? QStringLiteral("pressed") : QStringLiteral("released"), before->name)
            << Qt::endl;
    }
    before->buttons = now.buttons;
}

bool JoystickPedal::fail(const QString &why)
{
    gone = true;
    error = why;
    return false;
}

bool JoystickPedal::open(const QString &number, int code, bool invert)
{
    bool ok = false;
    const unsigned n = number.trimmed().toUInt(&ok);
    if (!ok || n < 1 || n > mostJoysticks)
        return fail(QStringLiteral("\"%1\" is not a joystick's number (1 to 16; tachyline-pedal --list shows them)")
                        .arg(number));
    id = n - 1;
    JOYCAPSW caps{};
    if (joyGetDevCapsW(id, &caps, sizeof caps) != JOYERR_NOERROR)
        return fail(QStringLiteral("there is no joystick %1 (tachyline-pedal --list shows them)").arg(n));
    const QString name = QString::fromWCharArray(caps.szPname);
    if (!rangeOf(caps, code, &minimum, &maximum))
        return fail(QStringLiteral("joystick %1 (%2) has no %3 axis (tachyline-pedal --list shows its axes)")
                        .arg(n)
                        .arg(name, axisName(code)));
    axis = code;
    inverted = invert;
    gone = false;
    label = QStringLiteral("joystick %1, %2, %3 axis%4")
                .arg(n)
                .arg(name, axisName(code), inverted ? QStringLiteral(", inverted") : QString());
    error.clear();
    return true;
}

std::optional<double> JoystickPedal::read()
{
    if (gone)
        return std::nullopt;
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    const MMRESULT result = joyGetPosEx(id, &info);
    if (result != JOYERR_NOERROR) {
        gone = true;
        error = QStringLiteral("%1 went away").arg(label);
        return std::nullopt;
    }
    const double share
        = std::clamp((double(valueOf(info, axis)) - double(minimum)) / double(maximum - minimum), 0.0, 1.0);
    return inverted ? 1.0 - share : share;
}
