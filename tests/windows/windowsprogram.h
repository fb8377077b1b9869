// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef WINDOWSPROGRAM_H
#define WINDOWSPROGRAM_H

#include "consoleprocess.h"
#include "programdriver.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// The Windows program from the release zip as a driver runs it: tachyline.exe
// under Wine in a terminal of its own (Ctrl+C typed on its keyboard), and the
// block read on the Windows side, by name, through the zip's monitor. Both run
// through wine-run in the test's own prefix, with no DLL path of the build's:
// the zip must hold all they need.
class WindowsProgram : public ProgramDriver
{
public:
    // wineRun and wine as CMake found them; folder: the zip's one folder, unpacked.
    WindowsProgram(const QString &wineRun, const QString &wine, const QString &prefix, const QString &folder);
    ~WindowsProgram();

    // Prepares the prefix (once per test run) and ends everything in it.
    static bool setUpPrefix(const QString &wineRun, const QString &wine, const QString &prefix);
    static void stopPrefix(const QString &wineRun, const QString &wine, const QString &prefix);
    // The release zip unpacked into a folder: the path of the one folder it
    // holds, or empty with why.
    static QString unpack(const QString &zip, const QString &into, QString *why);

    bool start() override; // the monitor too, the first time
    bool waitForConsole(const QByteArray &text) override;
    bool stop() override;
    QByteArray console() const override;
    QByteArray readBlock() override;
    // Waits for the end; true when it exited with the given code.
    bool finished(int exitCode);
    // Ends the Windows process at once, as Task Manager's "End task" or
    // taskkill /F does: nothing in it runs any more.
    bool killOutright();
    // tachyline.exe --send COMMAND, as a hotkey tool runs it: its exit code
    // (-1 when it did not end), and what it printed.
    int send(const QString &command, QByteArray *printed);
    // Everything the monitor has printed so far.
    QByteArray monitorLines();
    // Wine takes a while for everything: starting a program, setting up a prefix.
    int timeoutMs() const override { return 60000; }
    // What the Windows programs run with: this one's, without a display.
    static QStringList environment();

private:
    QStringList command(const QString &program, const QStringList &arguments = {}) const;

    QString wineRun;
    QString wine;
    QString prefix;
    QString folder;
    std::unique_ptr<ConsoleProcess> program;
    QProcess monitor;
    QByteArray monitorOutput;
};

#endif
