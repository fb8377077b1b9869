// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminalprogram.h"

#include "programundertest.h"

#include <csignal>

bool TerminalProgram::start()
{
    return terminal.start(TACHYLINE_EXECUTABLE, {}, folders.environment().toStringList());
}

bool TerminalProgram::waitForConsole(const QByteArray &text)
{
    return terminal.waitForOutput(text, timeoutMs());
}

bool TerminalProgram::stop()
{
    terminal.interrupt();
    return finished(0, timeoutMs());
}

QByteArray TerminalProgram::readBlock()
{
    return ProgramUnderTest::blockBytes();
}

bool TerminalProgram::signal(int signal)
{
    return terminal.running() && ::kill(terminal.processId(), signal) == 0;
}

bool TerminalProgram::finished(int exitCode, int timeoutMs)
{
    return terminal.waitForFinished(timeoutMs) && terminal.exitCode() == exitCode;
}
