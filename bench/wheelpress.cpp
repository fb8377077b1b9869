// SPDX-License-Identifier: GPL-3.0-or-later
// bench-wheel-press: a press on the driver's wheel to the block's change, and
// a command through tachyline --send to its answer, in a real kernel (the
// test command's virtual machine runs it: it needs uinput). The stand-in
// simulator on ports of its own, in the game with the driver's car at speed;
// Tachyline beside it; tachyline-pedal with Set/Coast and Off bound to buttons
// of a device of this program's own. Each of 200 rounds releases Set (a short
// press acts on its release) and presses Off, each timed from the write to
// the device until the block, polled every 0.1 ms, says engaged and off; a
// round every 60 ms at most, as a hand presses (the channel takes 50 commands
// a second from a client, and refuses more). Then 100 commands through --send, each timed from the start of the process
// to its end, as a hotkey tool waits for it. Exits 1 when something did not
// run, and 3 when a press takes 20 ms or more to reach the block at the 99th
// percentile: a figure over its goal, which under emulation on a shared host
// may be the host's.
#include "block/cruiseblockreader.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "uinputstick.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <linux/input.h>

namespace {
constexpr int rounds = 200;
constexpr int sends = 100;
constexpr int roundMs = 60;
constexpr double mostPressMs = 20.0;
constexpr float speed = 20.0f;
constexpr int overItsGoal = 3;

// Keeps the event loop running (the stand-ins answer in it) until the condition holds.
bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::usleep(100);
    }
    return true;
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0.0 : values.at(int(share * double(values.size() - 1)));
}

quint16 freePort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

QString figures(const QList<double> &ms)
{
    return QStringLiteral("p50 %1 ms, p99 %2 ms, most %3 ms")
        .arg(percentile(ms, 0.5), 0, 'f', 2)
        .arg(percentile(ms, 0.99), 0, 'f', 2)
        .arg(percentile(ms, 1.0), 0, 'f', 2);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const auto fail = [&out](const QString &why) {
        out << "bench-wheel-press: " << why << Qt::endl;
        return 1;
    };

    UinputStick wheel;
    if (!wheel.make(QStringLiteral("Bench wheel"), { ABS_X }, 1023, { BTN_TRIGGER_HAPPY5, BTN_TRIGGER_HAPPY6 }))
        return fail(wheel.errorString());
    StandinInSim insim;
    if (!insim.listen(QHostAddress::LocalHost, 0))
        return fail(QStringLiteral("the stand-in cannot listen"));
    const quint16 outgaugePort = freePort();
    StandinOutGauge telemetry(QHostAddress::LocalHost, outgaugePort);

    QTemporaryDir runtime;
    QTemporaryDir config;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess tachyline;
    tachyline.setProcessEnvironment(environment);
    tachyline.setProcessChannelMode(QProcess::MergedChannels);
    tachyline.start(QStringLiteral(TACHYLINE_EXECUTABLE),
        { "--insim-port", QString::number(insim.port()), "--outgauge-port", QString::number(outgaugePort) });
    if (!waitFor([&] { return insim.initReceived() && insim.playerListRequests() > 0; }, 15000))
        return fail(QStringLiteral("Tachyline did not connect: ") + QString::fromLocal8Bit(tachyline.readAll()));
    insim.sendState(StandinInSim::InGame);
    StandinOutGauge::Car car;
    car.speed = speed;
    telemetry.send(car);
    telemetry.stream(100);

    CruiseBlockReader block;
    if (!waitFor([&] { return block.attach() && block.read().currentSpeed == speed; }, 10000))
        return fail(QStringLiteral("no telemetry in the block"));

    const QString node = wheel.devicePath();
    QProcess pedal;
    pedal.setProcessEnvironment(environment);
    pedal.setProcessChannelMode(QProcess::MergedChannels);
    pedal.start(QStringLiteral(PEDAL_EXECUTABLE),
        { "--dry-run", "--set-button", node + ":BTN_TRIGGER_HAPPY5", "--off-button", node + ":BTN_TRIGGER_HAPPY6" });
    QByteArray said;
    if (!waitFor([&] { return (said += pedal.readAll()).contains("Connected to Tachyline"); }, 15000))
        return fail(QStringLiteral("the pedal did not connect: ") + QString::fromLocal8Bit(said));

    QList<double> setMs;
    QList<double> offMs;
    // What both programs said, for a press that did not arrive.
    const auto stuck = [&](const QString &what) {
        return fail(
            QStringLiteral("%1 did not reach the block (round %2). The pedal said:\n%3\nTachyline said:\n%4")
                .arg(what)
                .arg(setMs.size() + 1)
                .arg(QString::fromLocal8Bit(said + pedal.readAll()), QString::fromLocal8Bit(tachyline.readAll())));
    };
    for (int i = 0; i < rounds; ++i) {
        wheel.press(BTN_TRIGGER_HAPPY5, true);
        QElapsedTimer since;
        since.start();
        wheel.press(BTN_TRIGGER_HAPPY5, false);
        if (!waitFor([&] { return block.read().engaged == 1; }, 5000))
            return stuck(QStringLiteral("Set"));
        setMs << double(since.nsecsElapsed()) / 1e6;
        since.start();
        wheel.press(BTN_TRIGGER_HAPPY6, true);
        if (!waitFor([&] { return block.read().engaged == 0; }, 5000))
            return stuck(QStringLiteral("Off"));
        offMs << double(since.nsecsElapsed()) / 1e6;
        wheel.press(BTN_TRIGGER_HAPPY6, false);
        said += pedal.readAll();
        // As fast as a hand: two commands a round stay below the channel's 50 a second.
        QElapsedTimer pause;
        pause.start();
        waitFor([&] { return pause.elapsed() >= roundMs; }, roundMs * 2);
    }
    out << "A press on the wheel to the block (" << rounds << " each):" << Qt::endl;
    out << "  Set, from its release:  " << figures(setMs) << Qt::endl;
    out << "  Off, from its press:    " << figures(offMs) << Qt::endl;

    QList<double> sendMs;
    for (int i = 0; i < sends; ++i) {
        QProcess send;
        send.setProcessEnvironment(environment);
        QElapsedTimer since;
        since.start();
        send.start(QStringLiteral(TACHYLINE_EXECUTABLE), { "--send", i % 2 ? "cc off" : "cc set" });
        if (!waitFor([&] { return send.state() == QProcess::NotRunning; }, 10000) || send.exitCode() != 0)
            return fail(QStringLiteral("--send failed: ") + QString::fromLocal8Bit(send.readAll()));
        sendMs << double(since.nsecsElapsed()) / 1e6;
    }
    out << "tachyline --send to its answer, the whole process (" << sends << "): " << figures(sendMs) << Qt::endl;

    pedal.terminate();
    tachyline.terminate();
    pedal.waitForFinished(5000);
    tachyline.waitForFinished(5000);
    const double worst = std::max(percentile(setMs, 0.99), percentile(offMs, 0.99));
    if (worst >= mostPressMs) {
        out << QStringLiteral("bench-wheel-press: a press takes %1 ms at the 99th percentile: %2 or more")
                   .arg(worst, 0, 'f', 2)
                   .arg(mostPressMs)
            << Qt::endl;
        return overItsGoal;
    }
    return 0;
}
