// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PEDALSETTINGS_H
#define PEDALSETTINGS_H

#include "pedal/buttonbinding.h"
#include "process/settingsengine.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the driver chose for the pedal program: his own pedal (a device, an
// axis, inverted or not), the virtual pedal (vJoy's device and axis, where it
// is vJoy's), a dry run or a device list instead, a log, the block to read,
// the wheel's buttons. From the command line, the environment and a settings
// file (--config, else tachyline-pedal.ini beside the program, else in the
// user's configuration folder), in that order of precedence. Each option is
// one row of a table (pedalsettings.cpp), read with SettingsEngine as
// Tachyline's are. Read whole and checked before anything starts.
class PedalSettings
{
public:
    static constexpr char fileName[] = "tachyline-pedal.ini";

    using Outcome = SettingsEngine::Outcome;

    QString pedal; // the driver's pedal: an input device; empty: none
    int pedalAxis;
    bool pedalInverted = false;
    int vjoyDevice = 1; // where the virtual pedal is vJoy's
    int vjoyAxis; // as a HID usage
    bool dryRun = false;
    bool list = false;
    QString log; // empty: none
    QString blockName;
    QList<ButtonBinding> buttons; // the driver's own buttons, an action each
    QString file; // the settings file read; empty when none

    PedalSettings();

    // arguments: the program's name first. programDirectory and configDirectory:
    // where the settings file may be when none is named.
    Outcome readFrom(const QStringList &arguments, const QProcessEnvironment &environment,
        const QString &programDirectory, const QString &configDirectory);
    static QString helpText();
    // A button for its action, in place of any bound before.
    void bind(const ButtonBinding &binding);
    // The keys a settings file may hold here, sorted.
    static QStringList fileKeys();
    // The options of the command line here (without their dashes), sorted.
    static QStringList optionKeys();
    // What the program does without the option, as the help says it.
    static QString defaultOf(const QString &key);
};

#endif
