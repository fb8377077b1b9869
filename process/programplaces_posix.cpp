// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: the command line as the process was given it, and this program's folder.
#include "programplaces.h"

#include <QFileInfo>

QString ProgramPlaces::directoryOfThisProgram(const char *argv0)
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
}

QStringList ProgramPlaces::commandLine(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}
