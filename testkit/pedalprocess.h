// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PEDALPROCESS_H
#define PEDALPROCESS_H

#include "ownfolders.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// The built tachyline-pedal, as a driver starts it (Linux), its console
// collected, and where its virtual pedal is, as it says. Its waits keep the
// event loop running (the timers of the caller's own, a block's beat). Killed
// with the object if still running.
class PedalProcess
{
public:
    explicit PedalProcess(const QString &executable)
        : executable(executable)
    {
    }
    ~PedalProcess();
    PedalProcess(const PedalProcess &) = delete;
    PedalProcess &operator=(const PedalProcess &) = delete;

    // Started, and said where its device is, within 15 s.
    bool start(const QStringList &arguments);
    // /dev/input/eventN
    QString devicePath() const { return node; }
    QByteArray console();
    bool says(const QByteArray &text, int timeoutMs = 5000);
    void signal(int number);
    void kill();
    bool ended(int timeoutMs = 5000) { return program.waitForFinished(timeoutMs); }
    int exitCode() const { return program.exitCode(); }
    qint64 pid() const { return program.processId(); }

private:
    bool waitFor(const std::function<bool()> &condition, int timeoutMs);

    QString executable;
    OwnFolders folders; // its settings: the caller's runtime folder stays, for its channel
    QProcess program;
    QByteArray output;
    QString node;
};

#endif
