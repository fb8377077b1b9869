// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef TERMINALPROGRAM_H
#define TERMINALPROGRAM_H

#include "consoleprocess.h"
#include "ownfolders.h"
#include "programdriver.h"

// The built program as a driver runs it in a terminal of its own, its block
// read by name: for what only a terminal does to a program, such as output
// stopped with Ctrl+S.
class TerminalProgram : public ProgramDriver
{
public:
    bool start() override;
    bool waitForConsole(const QByteArray &text) override;
    bool stop() override; // Ctrl+C
    QByteArray console() const override { return terminal.lines(); }
    QByteArray readBlock() override;
    int timeoutMs() const override { return 15000; }

    ConsoleProcess &keyboard() { return terminal; }
    bool signal(int signal);
    // Waits for the end; true when it exited normally with the given code.
    bool finished(int exitCode, int timeoutMs);

private:
    OwnFolders folders;
    ConsoleProcess terminal;
};

#endif
