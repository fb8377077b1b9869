// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SETTINGS_H
#define SETTINGS_H

#include "cruise/followgap.h"
#include "cruise/panellayout.h"
#include "cruise/speedunits.h"
#include "process/programplaces.h"
#include "process/settingsengine.h"

#include <QHostAddress>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What the driver chose for the set-up: the simulator's ports, where the
// telemetry is passed on, the unit, the panel's place and the admin password.
// From the command line, the environment and a settings file (SettingsFile:
// the one named by --config, else tachyline.ini beside the program, else the
// user's configuration folder's), in that order of precedence; with none of
// them, the defaults that suit a simulator on this machine. Read whole and checked before
// anything starts: a bad value, a line that is no setting, something given
// twice or forwarding that would loop is refused with a line that names it.
// Each option is one row of a table (settingoptions.cpp), from which the command
// line's options, the file's keys and the help text are made.
class Settings
{
public:
    using Units = SpeedUnits;

    struct Endpoint
    {
        QHostAddress address;
        quint16 port = 0;
        QString text() const;
    };

    // Where the settings file may be found when none is named.
    using Places = ProgramPlaces;

    // What reading came to: settings to run with, a help or version text to
    // show, or a refusal (a line naming the option, or the file and the key,
    // and what is wrong; with the usage line for a bad command line).
    using Outcome = SettingsEngine::Outcome;

    quint16 insimPort;
    quint16 outgaugePort;
    QList<Endpoint> forwardOutGauge;
    Units units = Units::Kmh;
    int panelLeft = PanelLayout::defaultLeft;
    int panelTop = PanelLayout::defaultTop;
    double followGap = 0.0; // s behind a slower car; 0: off
    QString adminPassword; // never shown
    QString sendCommand; // --send: this command to a running Tachyline, instead of running
    QString file; // the settings file read; empty when none

    Settings();

    // Takes what the arguments (the program's name first), the environment and
    // the file say; on a refusal, what was read so far is of no use.
    Outcome readFrom(const QStringList &arguments, const QProcessEnvironment &environment, const Places &places);
    // For --help, once the application object exists: the settings file's
    // per-user folder as it is here.
    static QString helpText(const Places &places);
    // What the program runs with, in one line for its start: the settings
    // file read (or that none was) and the simulator's two endpoints.
    QString summary() const;
};

#endif
