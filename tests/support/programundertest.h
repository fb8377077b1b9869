// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PROGRAMUNDERTEST_H
#define PROGRAMUNDERTEST_H

#include "block/cruiseblockreader.h"
#include "ownfolders.h"
#include "processprobe.h"
#include "programdriver.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>

#include <sys/types.h>

class StandinInSim;

// The built program as a separate process, as a user starts and stops it, with
// its console collected and its block and costs read from outside.
class ProgramUnderTest : public QObject, public ProgramDriver
{
    Q_OBJECT

public:
    explicit ProgramUnderTest(QObject *parent = nullptr);
    ~ProgramUnderTest() override;

    bool start() override;
    bool start(const QProcessEnvironment &env, const QStringList &arguments = {});
    bool start(const QStringList &arguments) { return start(environment(), arguments); }
    // This process's environment, but for a per-user settings folder that
    // holds nothing (a developer's own settings file is not the test's) and
    // a runtime folder of its own (nor is his command channel).
    QProcessEnvironment environment() const;
    // What start() gives the program: its options, none unless set.
    void setArguments(const QStringList &options) { arguments = options; }
    // The next start runs this executable (TACHYLINE_EXECUTABLE unless given)
    // as this user and group (this process's own unless given; root only).
    void setExecutable(const QString &path) { executable = path; }
    void runAs(uid_t user, gid_t group);
    // Starts it against a stand-in listening on the fixed InSim port and waits
    // until it is connected, both on its console and at the stand-in.
    bool startConnected(StandinInSim &standin);
    bool waitForConsole(const QByteArray &text) override { return waitForConsole(text, timeoutMs()); }
    bool waitForConsole(const QByteArray &text, int timeoutMs);
    bool stop() override; // SIGINT
    // True once it has installed its handlers for SIGINT, SIGTERM and SIGHUP.
    bool catchesStopSignals() const;
    bool signal(int signal);
    // Waits for the end; true when it exited normally with the given code.
    bool finished(int exitCode, int timeoutMs = 15000);
    // Waits for the end; true when a signal ended it.
    bool endedBySignal(int signal, int timeoutMs = 15000);
    void kill();
    bool running() const { return program.state() != QProcess::NotRunning; }

    QByteArray console() const override { return output; }
    // What it wrote to its standard output (--help, --version) since last asked.
    QByteArray standardOutput() { return program.readAllStandardOutput(); }
    QByteArray readBlock() override { return blockBytes(); }
    int timeoutMs() const override { return 15000; }
    qint64 pid() const { return program.processId(); }
    ProcessProbe probe() const { return ProcessProbe(pid()); }

    // The published block as the companion reads it: by name, read-only. The
    // bytes are empty, and the reading all zero, while there is no block.
    static QByteArray blockBytes();
    static CruiseBlockReader::Reading block() { return CruiseBlockReader::decode(blockBytes()); }
    // A block as an earlier run (or a companion) may have left it, before the
    // program starts: these bytes, with these permissions.
    static bool leaveBlock(const QByteArray &bytes, int mode = 0600);

private:
    // A process group of its own, as a shell gives a job, so that the terminal
    // stops (SIGTSTP, SIGTTIN, SIGTTOU) stop it wherever the tests run; and it
    // goes with the test, however the test ends.
    class Job : public QProcess
    {
    public:
        Job();
        uid_t user = uid_t(-1);
        gid_t group = gid_t(-1);

    private:
        void becomeJob() const;
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    protected:
        void setupChildProcess() override
        {
            becomeJob();
        }
#endif
    };

    Job program;
    OwnFolders folders;
    QString executable = QStringLiteral(TACHYLINE_EXECUTABLE);
    QStringList arguments;
    QByteArray output;
};

#endif
