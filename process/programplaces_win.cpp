// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the command line as the process was given it, and this program's folder.
#include "programplaces.h"

#include <QFileInfo>

#include <iterator>

#include <windows.h>

#include <shellapi.h> // after windows.h, which it needs

QString ProgramPlaces::directoryOfThisProgram(const char *argv0)
{
    Q_UNUSED(argv0);
    wchar_t path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
}

QStringList ProgramPlaces::commandLine(int argc, char *argv[])
{
    // The wide command line: the 8-bit argv loses what the code page cannot say.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    QStringList arguments;
    int count = 0;
    if (wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
    return arguments;
}
