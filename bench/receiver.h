#ifndef RECEIVER_H
#define RECEIVER_H

#include "processprobe.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// How to run a receiver under valgrind's callgrind: where the counts go and,
// optionally, the one function (with what it calls) to count in; elsewhere,
// other threads included, nothing is counted.
struct CallgrindRun
{
    QString outFile;
    QString countOnlyIn;
};

// One telemetry receiver under measurement, run as a process of its own: the
// program itself or one of the baselines.
class Receiver
{
public:
    Receiver(const QString &label, const QString &program, const QStringList &arguments = {});
    ~Receiver();

    QString label() const { return name; }
    // Starts it and waits until it answers telemetry; with ready lines, first
    // until one of them is on its console. Optionally under callgrind, and
    // without the telemetry probe (ready on the console line alone).
    bool start(const QList<QByteArray> &readyLines = {}, const CallgrindRun &callgrind = {}, bool probe = true);
    bool stop(); // SIGINT, as a user would; true on exit code 0
    qint64 pid() const { return process.processId(); }
    QByteArray console() const { return output; }
    qint64 consoleTimeMs(const QByteArray &text) const; // when the line arrived, from start

    ProcessProbe probe() const { return ProcessProbe(pid()); }

private:
    void readConsole();

    QString name;
    QString command;
    QStringList args;
    QProcess process;
    QByteArray output;
    QList<QPair<qint64, QByteArray>> lines;
    QElapsedTimer clock;
};

#endif
