// SPDX-License-Identifier: GPL-3.0-or-later
#include "pedalprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <csignal>
#include <sys/types.h>

PedalProcess::~PedalProcess()
{
    kill();
}

bool PedalProcess::start(const QStringList &arguments)
{
    program.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folders.settingsFolder());
    program.setProcessEnvironment(environment);
    program.start(executable, arguments);
    if (!program.waitForStarted())
        return false;
    static const QRegularExpression where(QStringLiteral("\"Tachyline pedal\" is (/dev/input/event\\d+)"));
    waitFor(
        [&] {
            node = where.match(QString::fromLocal8Bit(console())).captured(1);
            return !node.isEmpty() || program.state() == QProcess::NotRunning;
        },
        15000);
    return !node.isEmpty();
}

QByteArray PedalProcess::console()
{
    output += program.readAll();
    return output;
}

bool PedalProcess::says(const QByteArray &text, int timeoutMs)
{
    return waitFor([&] { return console().contains(text); }, timeoutMs);
}

void PedalProcess::signal(int number)
{
    if (program.state() != QProcess::NotRunning)
        ::kill(pid_t(program.processId()), number);
}

void PedalProcess::kill()
{
    if (program.state() == QProcess::NotRunning)
        return;
    program.kill();
    program.waitForFinished();
}

bool PedalProcess::waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() >= timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        program.waitForReadyRead(10);
    }
    return true;
}
