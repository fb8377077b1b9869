// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DEVICELIST_H
#define DEVICELIST_H

#include <QList>
#include <QString>
#include <QTextStream>

// Every input device with absolute axes or buttons, each axis with its range
// and its value now, and its buttons, for a driver to find his pedal and his
// wheel's buttons by pressing them (--list).
class DeviceList
{
public:
    struct Axis
    {
        int code = 0;
        int minimum = 0;
        int maximum = 0;
        int value = 0;
    };
    struct Device
    {
        QString path; // /dev/input/eventN
        QString stableName; // its /dev/input/by-id/ link, if it has one
        QString name;
        QString refusal; // why it cannot be read; then nothing else is known
        QList<Axis> axes;
        QList<int> buttons; // key codes of a joystick's, a gamepad's or a wheel's
    };

    // The devices in a folder of event nodes (by number), and the links to them in another.
    static QList<Device> read(const QString &folder = QStringLiteral("/dev/input"),
        const QString &links = QStringLiteral("/dev/input/by-id"));
    static void print(const QList<Device> &devices, QTextStream &out);
    // Until a stop request: a line whenever an axis moves by a tenth of its
    // range, and for every press and release of a button.
    static int watch(const QList<Device> &devices, QTextStream &out);
};

#endif
