// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowsprogram.h"

#include <QDir>
#include <QProcessEnvironment>

#include <csignal>

WindowsProgram::WindowsProgram(
    const QString &wineRun, const QString &wine, const QString &prefix, const QString &folder)
    : wineRun(wineRun)
    , wine(wine)
    , prefix(prefix)
    , folder(folder)
{
}

WindowsProgram::~WindowsProgram()
{
    program.reset();
    if (monitor.state() != QProcess::NotRunning) {
        monitor.kill();
        monitor.waitForFinished();
    }
}

bool WindowsProgram::setUpPrefix(const QString &wineRun, const QString &wine, const QString &prefix)
{
    QProcess setUp;
    setUp.setEnvironment(environment());
    setUp.start(wineRun, { wine, QString(), prefix, "--setup" });
    return setUp.waitForFinished(300000) && setUp.exitStatus() == QProcess::NormalExit && setUp.exitCode() == 0;
}

void WindowsProgram::stopPrefix(const QString &wineRun, const QString &wine, const QString &prefix)
{
    QProcess stop;
    stop.setEnvironment(environment());
    stop.start(wineRun, { wine, QString(), prefix, "--stop" });
    stop.waitForFinished(60000);
}

QString WindowsProgram::unpack(const QString &zip, const QString &into, QString *why)
{
    QProcess unzip;
    unzip.start("unzip", { "-q", zip, "-d", into });
    if (!unzip.waitForFinished(60000) || unzip.exitStatus() != QProcess::NormalExit || unzip.exitCode() != 0) {
        *why = "cannot unpack " + zip + ": " + QString::fromLocal8Bit(unzip.readAllStandardError());
        return QString();
    }
    const QStringList folders = QDir(into).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (folders.size() != 1) {
        *why = zip + " does not hold one folder: " + folders.join(", ");
        return QString();
    }
    return QDir(into).filePath(folders.first());
}

QStringList WindowsProgram::environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    return env.toStringList();
}

// An empty DLL path: only the DLLs beside the programs.
QStringList WindowsProgram::command(const QString &exe, const QStringList &arguments) const
{
    return QStringList{ wine, QString(), prefix, folder + "/" + exe } + arguments;
}

int WindowsProgram::send(const QString &command, QByteArray *printed)
{
    QProcess sender;
    sender.setEnvironment(environment());
    sender.setProcessChannelMode(QProcess::MergedChannels);
    sender.start(wineRun, this->command("tachyline.exe", { "--send", command }));
    const bool ended = sender.waitForFinished(timeoutMs());
    *printed = sender.readAll();
    return ended && sender.exitStatus() == QProcess::NormalExit ? sender.exitCode() : -1;
}

bool WindowsProgram::start()
{
    if (monitor.state() == QProcess::NotRunning) {
        monitor.setEnvironment(environment());
        monitor.start(wineRun, command("tachyline-monitor.exe", { "--bytes" }));
        if (!monitor.waitForStarted())
            return false;
    }
    program = std::make_unique<ConsoleProcess>();
    return program->start(wineRun, command("tachyline.exe"), environment());
}

bool WindowsProgram::waitForConsole(const QByteArray &text)
{
    return program && program->waitForOutput(text, timeoutMs());
}

bool WindowsProgram::stop()
{
    if (!program)
        return false;
    program->interrupt();
    return finished(0);
}

bool WindowsProgram::finished(int exitCode)
{
    return program && program->waitForFinished(timeoutMs()) && program->exitCode() == exitCode;
}

// Under Wine the Linux process on the terminal is the Windows process itself.
bool WindowsProgram::killOutright()
{
    return program && program->running() && ::kill(program->processId(), SIGKILL) == 0
        && program->waitForFinished(timeoutMs());
}

QByteArray WindowsProgram::monitorLines()
{
    monitorOutput += monitor.readAllStandardOutput();
    return monitorOutput;
}

QByteArray WindowsProgram::console() const
{
    return program ? program->lines() : QByteArray();
}

// The monitor prints a line with the bytes whenever the block changes.
QByteArray WindowsProgram::readBlock()
{
    monitorLines();
    // The last whole line: the rest of a line may still be on its way.
    const int end = int(monitorOutput.lastIndexOf('\n'));
    const int at = end < 0 ? -1 : int(monitorOutput.lastIndexOf("bytes ", end));
    if (at < 0)
        return QByteArray();
    return QByteArray::fromHex(monitorOutput.mid(at + 6, end - at - 6).trimmed());
}
