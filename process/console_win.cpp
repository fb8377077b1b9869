// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a console window, or none (then the debugger has the lines, as Qt
// would give them), with QuickEdit switched off while the program runs.
#include "console.h"

#include <io.h>
#include <windows.h>

namespace {
// Where Qt itself would write: a program without a console window logs to the debugger.
bool toConsoleWindow = true;
} // namespace

bool Console::linesReachConsole()
{
    return toConsoleWindow;
}

qint64 Console::writeSome(int fd, const char *data, qint64 size)
{
    return qint64(_write(fd, data, unsigned(size)));
}

void Console::startWriter()
{
    writer = std::thread(&Console::run, queue);
}

void Console::takeProcessConsole()
{
    toConsoleWindow = qEnvironmentVariableIntValue("QT_FORCE_STDERR_LOGGING") || GetConsoleWindow();
    // A click in the console window would start a selection, and with it
    // hold up every write to the console until the selection ends.
    DWORD mode = 0;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (GetConsoleMode(input, &mode)) {
        savedInputMode = mode;
        inputModeSaved = true;
        SetConsoleMode(input, (mode & ~DWORD(ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS);
    }
}

void Console::giveBackProcessConsole()
{
    if (inputModeSaved)
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), savedInputMode);
}
