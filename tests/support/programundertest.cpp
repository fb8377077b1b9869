// SPDX-License-Identifier: GPL-3.0-or-later
#include "programundertest.h"

#include "block/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "standininsim.h"

#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

ProgramUnderTest::Job::Job()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    setChildProcessModifier([this] { becomeJob(); });
#endif
}

// In the child, between fork and exec: only async-signal-safe calls.
void ProgramUnderTest::Job::becomeJob() const
{
    ::setpgid(0, 0);
    if (group != gid_t(-1) && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0))
        ::_exit(126);
    if (user != uid_t(-1) && ::setuid(user) != 0)
        ::_exit(126);
    // After the change of user, which would clear it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
}

ProgramUnderTest::ProgramUnderTest(QObject *parent)
    : QObject(parent)
{
    connect(&program, &QProcess::readyReadStandardError, this, [this] { output += program.readAllStandardError(); });
}

ProgramUnderTest::~ProgramUnderTest()
{
    kill();
}

bool ProgramUnderTest::start()
{
    return start(environment(), arguments);
}

QProcessEnvironment ProgramUnderTest::environment() const
{
    return folders.environment();
}

bool ProgramUnderTest::start(const QProcessEnvironment &env, const QStringList &arguments)
{
    output.clear();
    program.setProcessEnvironment(env);
    program.start(executable, arguments);
    return program.waitForStarted();
}

void ProgramUnderTest::runAs(uid_t user, gid_t group)
{
    program.user = user;
    program.group = group;
    // Its runtime folder is that user's, as his session would make it.
    if (::chown(QFile::encodeName(folders.runtimeFolder()).constData(), user, group) != 0)
        qWarning("The runtime folder cannot be given to user %u", unsigned(user));
}

bool ProgramUnderTest::startConnected(StandinInSim &standin)
{
    if (!standin.isListening() && !standin.listen(LFSComm::simulatorAddress(), LFSComm::insimPort))
        return false;
    // Its request for the state answered too: an answer behind the test's own
    // state reports would take the driver out of the game.
    return start() && waitForConsole("InSim connected.\n")
        && QTest::qWaitFor([&] { return standin.hasClient() && standin.stateRequests() > 0; });
}

bool ProgramUnderTest::waitForConsole(const QByteArray &text, int timeoutMs)
{
    // Keeps the event loop running: a stand-in in this process must go on serving.
    const bool seen
        = QTest::qWaitFor([&] { return output.contains(text) || program.state() == QProcess::NotRunning; }, timeoutMs);
    output += program.readAllStandardError();
    return seen && output.contains(text);
}

bool ProgramUnderTest::stop()
{
    return signal(SIGINT) && finished(0);
}

bool ProgramUnderTest::catchesStopSignals() const
{
    return probe().catchesSignal(SIGINT) && probe().catchesSignal(SIGTERM) && probe().catchesSignal(SIGHUP);
}

bool ProgramUnderTest::signal(int signal)
{
    return program.state() != QProcess::NotRunning && ::kill(pid_t(pid()), signal) == 0;
}

bool ProgramUnderTest::finished(int exitCode, int timeoutMs)
{
    // QProcess does not wait for a process that has finished already: it says false.
    if (running() && !program.waitForFinished(timeoutMs))
        return false;
    output += program.readAllStandardError();
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == exitCode;
}

bool ProgramUnderTest::endedBySignal(int signal, int timeoutMs)
{
    if (running() && !program.waitForFinished(timeoutMs))
        return false;
    output += program.readAllStandardError();
    // For a process that a signal ended, QProcess gives the signal as the exit code.
    return program.exitStatus() == QProcess::CrashExit && program.exitCode() == signal;
}

void ProgramUnderTest::kill()
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.kill();
    program.waitForFinished();
}

bool ProgramUnderTest::leaveBlock(const QByteArray &bytes, int mode)
{
    const int fd = shm_open((std::string("/") + cruiseBlockName).c_str(), O_CREAT | O_RDWR, 0600);
    const bool left = fd >= 0 && fchmod(fd, mode_t(mode)) == 0
        && write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    return left;
}

QByteArray ProgramUnderTest::blockBytes()
{
    CruiseBlockReader reader;
    return reader.attach() ? reader.bytes() : QByteArray();
}
