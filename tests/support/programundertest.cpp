#include "programundertest.h"

#include "standininsim.h"

#include <QElapsedTimer>
#include <QTest>

#include <csignal>

ProgramUnderTest::ProgramUnderTest(QObject *parent)
    : QObject(parent)
{
    connect(&program, &QProcess::readyReadStandardError, this, [this] { output += program.readAllStandardError(); });
}

ProgramUnderTest::~ProgramUnderTest()
{
    kill();
}

bool ProgramUnderTest::start(const QProcessEnvironment &env)
{
    output.clear();
    program.setProcessEnvironment(env);
    program.start(TACHYLINE_EXECUTABLE, QStringList());
    return program.waitForStarted();
}

bool ProgramUnderTest::startConnected(StandinInSim &standin)
{
    if (!standin.isListening() && !standin.listen(QHostAddress::LocalHost, 29999))
        return false;
    return start() && waitForConsole("InSim connected.\n") && QTest::qWaitFor([&] { return standin.hasClient(); });
}

bool ProgramUnderTest::waitForConsole(const QByteArray &text, int timeoutMs)
{
    // Keeps the event loop running: a stand-in in this process must go on serving.
    QElapsedTimer waited;
    waited.start();
    while (!output.contains(text) && waited.elapsed() < timeoutMs && program.state() != QProcess::NotRunning)
        QTest::qWait(5);
    output += program.readAllStandardError();
    return output.contains(text);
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
    if (!program.waitForFinished(timeoutMs))
        return false;
    output += program.readAllStandardError();
    return program.exitStatus() == QProcess::NormalExit && program.exitCode() == exitCode;
}

bool ProgramUnderTest::endedBySignal(int signal, int timeoutMs)
{
    if (!program.waitForFinished(timeoutMs))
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

QByteArray ProgramUnderTest::blockBytes()
{
    CruiseBlockReader reader;
    return reader.attach() ? reader.bytes() : QByteArray();
}
