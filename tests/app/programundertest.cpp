#include "programundertest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <cstring>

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

QByteArray ProgramUnderTest::procFile(const char *name) const
{
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid()).arg(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ProgramUnderTest::catchesStopSignals() const
{
    for (const QByteArray &line : procFile("status").split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            const quint64 wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
            return (mask & wanted) == wanted;
        }
    }
    return false;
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

void ProgramUnderTest::kill()
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.kill();
    program.waitForFinished();
}

qint64 ProgramUnderTest::cpuTicks() const
{
    const QByteArray line = procFile("stat");
    // After the command name, which ends with ')': utime and stime are fields 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

qint64 ProgramUnderTest::residentKb() const
{
    for (const QByteArray &line : procFile("status").split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QByteArray ProgramUnderTest::block()
{
    QFile file("/dev/shm/TACHYL_SHARED");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

float ProgramUnderTest::blockSpeed()
{
    const QByteArray bytes = block();
    float speed = -1;
    if (bytes.size() == 12) {
        char raw[4];
        std::memcpy(raw, bytes.constData(), 4);
        std::memcpy(&speed, raw, 4);
    }
    return speed;
}
