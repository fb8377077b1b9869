// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef JOYSTICKPEDAL_H
#define JOYSTICKPEDAL_H

#include "pedal/pedalinput.h"

#include <QList>
#include <QString>

#include <optional>

class QTextStream;

// The driver's own pedal on Windows: one axis of a joystick as the system's
// joystick API sees it (joyGetPosEx), by the joystick's number (1 to 16) and
// the axis's letter (X, Y, Z, R, U or V), its range from joyGetDevCaps, 0 at
// rest; inverted for pedals that rest at the top of their range. A joystick
// that goes away (unplugged) reads as none from then on. The API says nothing
// when a joystick moves: the loop asks every PedalLoop::pedalPollMs.
class JoystickPedal : public PedalInput
{
public:
    static std::optional<int> axisCode(const QString &text); // X 0 ... V 5
    static QString axisName(int code);

    struct Axis
    {
        int code = 0;
        unsigned minimum = 0;
        unsigned maximum = 0;
        unsigned value = 0;
    };
    struct Joystick
    {
        int number = 0; // 1 to 16
        unsigned vendor = 0;
        unsigned product = 0;
        QString name;
        QList<Axis> axes;
        int buttonCount = 0;
        unsigned long buttons = 0; // a bit for each button down, button 1 the lowest
    };
    // A joystick's first readings, until it reports, are the middle of every
    // axis (DirectInput's start): a list looks again this long after the
    // joysticks are first opened, long enough for a report to come through
    // Wine on a busy machine too.
    static constexpr int settleMs = 1000;
    // Every joystick there now, with its axes' values; named as DirectInput
    // names it when asked (the joystick API's own name is its driver's).
    static QList<Joystick> joysticks(bool named = true);
    static void print(const QList<Joystick> &joysticks, QTextStream &out);
    // Until a stop request: a line whenever an axis moves by a tenth of its
    // range, and the joysticks that come (once settled) and go.
    static int watch(QList<Joystick> seen, QTextStream &out);

    // False, with why, when there is no such joystick or it has no such axis.
    bool open(const QString &number, int axis, bool inverted);
    std::optional<double> read() override;
    QString description() const override { return label; }
    QString errorString() const { return error; }

private:
    // A line for every axis of now's that moved by a tenth of its range since
    // before, and every button pressed or released; before then takes the new values.
    static void reportMoves(Joystick *before, const Joystick &now, QTextStream &out);
    static void printOne(const Joystick &joystick, QTextStream &out);
    bool fail(const QString &why);

    unsigned id = 0; // the system's, from 0
    int axis = 0;
    bool inverted = false;
    bool gone = true;
    unsigned minimum = 0;
    unsigned maximum = 1;
    QString label;
    QString error;
};

#endif
