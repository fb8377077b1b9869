#ifndef PROGRAMUNDERTEST_H
#define PROGRAMUNDERTEST_H

#include <QByteArray>
#include <QObject>
#include <QProcess>

// The built program as a separate process, as a user starts and stops it, with
// its console collected and its block and costs read from outside.
class ProgramUnderTest : public QObject
{
    Q_OBJECT

public:
    explicit ProgramUnderTest(QObject *parent = nullptr);
    ~ProgramUnderTest() override;

    bool start(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    bool waitForConsole(const QByteArray &text, int timeoutMs = 15000);
    // True once it has installed its handlers for SIGINT and SIGTERM.
    bool catchesStopSignals() const;
    bool signal(int signal);
    // Waits for the end; true when it exited normally with the given code.
    bool finished(int exitCode, int timeoutMs = 15000);
    void kill();

    QByteArray console() const { return output; }
    QProcess &process() { return program; }
    qint64 pid() const { return program.processId(); }
    qint64 cpuTicks() const;
    qint64 residentKb() const;

    // The published block as the companion reads it; empty when there is none.
    static QByteArray block();
    static float blockSpeed();

private:
    QByteArray procFile(const char *name) const;

    QProcess program;
    QByteArray output;
};

#endif
