// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PROGRAMPLACES_H
#define PROGRAMPLACES_H

#include <QString>
#include <QStringList>

// Where a program of the system finds its settings file when none is named:
// beside the program, else in the user's configuration folder (shared by
// Tachyline and the pedal program); and its arguments, before the
// application object exists. One half per system for what the system says
// (programplaces_posix.cpp, _win.cpp).
struct ProgramPlaces
{
    QString programDirectory;
    QString configDirectory;

    // As this process finds them, before the application object exists.
    static ProgramPlaces ofThisProgram(const char *argv0);
    // The per-user folder as a user writes it: "~/.config/tachyline/".
    QString shownConfigDirectory() const;
    // The program's arguments as the application object would give them.
    static QStringList commandLine(int argc, char *argv[]);

private:
    static QString directoryOfThisProgram(const char *argv0);
};

#endif
