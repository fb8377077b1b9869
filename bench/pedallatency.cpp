// SPDX-License-Identifier: GPL-3.0-or-later
// bench-pedal-latency: the driver's own throttle through tachyline-pedal, and
// what the pedal costs, in a real kernel (the test command's virtual machine
// runs it: it needs uhid and uinput). A device of its own is the driver's
// pedal; each of 1,000 changes is timed by the kernel's clock on that device
// (the direct device: what a game reading it would have) and on the virtual
// pedal, from the write; what the pedal adds is the time between the two
// events. The floor beside it: bench-relay-floor, the least a program can do
// to carry the pedal (wait on it, write each value on), measured alike: the
// wake-up of any such program, which under software emulation is most of
// it. Then the pedal's wake-ups and share of a core while cruise is off with
// the driver's pedal still, and while it holds, beside a program that only
// wakes as often. Last, where the Windows build, Wine and a stand-in for
// vJoy's library are given (TACHYLINE_WINDOWS_FOLDER, TACHYLINE_WINE_PREFIX,
// TACHYLINE_VJOY_STANDIN), the Windows pedal under Wine carrying the same
// device, which it asks every millisecond through the joystick API: from the
// change to vJoy's SetAxis. Exits 2 when something did not run, and 3 when the
// pedal adds 0.5 ms or more at the 99th percentile beyond the floor's: a figure
// over its goal, which under emulation on a shared host may be the host's.
#include "block/sharedcruiseblock.h"
#include "evdevwatch.h"
#include "pedalprocess.h"
#include "process/namedsharedmemory.h"
#include "processcost.h"
#include "processprobe.h"
#include "uinputstick.h"
#include "wineprefix.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

namespace {
constexpr int changes = 1000;
constexpr int pedalMaximum = 1023;
constexpr double mostAddedMs = 0.5;
constexpr int overItsGoal = 3;

// The floor's uinput device: it names it (inputN) once made; its event node.
QString startRelay(QProcess &relay, const QString &driversNode)
{
    relay.start(QStringLiteral(RELAY_FLOOR_EXECUTABLE), { driversNode });
    if (!relay.waitForStarted() || !relay.waitForReadyRead(15000))
        return QString();
    const QString input = QString::fromLocal8Bit(relay.readLine()).trimmed();
    const QStringList events = QDir(QStringLiteral("/sys/class/input/") + input)
                                   .entryList({ QStringLiteral("event*") }, QDir::Dirs | QDir::System);
    return events.isEmpty() ? QString() : QStringLiteral("/dev/input/") + events.first();
}

double percentile(QList<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values.at(std::min(int(values.size()) - 1, int(std::floor(share * double(values.size())))));
}

QString row(const QString &what, const QList<double> &ms)
{
    return QStringLiteral("  %1  p50 %2 ms  p99 %3 ms  most %4 ms")
        .arg(what, -52)
        .arg(percentile(ms, 0.50), 6, 'f', 3)
        .arg(percentile(ms, 0.99), 6, 'f', 3)
        .arg(*std::max_element(ms.cbegin(), ms.cend()), 6, 'f', 3);
}

QString costLine(const QString &what, const ProcessCost &cost)
{
    return QStringLiteral("  %1  %2 wake-ups a second, %3% of a core")
        .arg(what, -52)
        .arg(cost.wakeUpsPerSecond, 5, 'f', 0)
        .arg(cost.coreShare * 100.0, 0, 'f', 2);
}

struct Latency
{
    QList<double> toDirect; // ms from the write to the driver's device's event
    QList<double> toCarried; // to the carrier's device's event
    QList<double> added; // between the two events
};

bool measureLatency(UinputStick &driver, const QString &carrierNode, Latency *latency, QTextStream &out)
{
    EvdevWatch direct;
    EvdevWatch carried;
    if (!direct.open(driver.devicePath()) || !carried.open(carrierNode)) {
        out << "bench-pedal-latency: " << direct.errorString() << carried.errorString() << "\n";
        return false;
    }
    for (int i = 0; i < changes; ++i) {
        const int value = i % 2 == 0 ? 700 : 300;
        const int expected = int(std::lround(double(value) / pedalMaximum * 65535));
        direct.value(ABS_Y);
        carried.value(ABS_X);
        const qint64 written = EvdevWatch::nowNs();
        driver.set(ABS_Y, value);
        const qint64 there = direct.waitFor(
            ABS_Y, [value](int v) { return v == value; }, 1000);
        const qint64 through = carried.waitFor(
            ABS_X, [expected](int v) { return std::abs(v - expected) <= 1; }, 1000);
        if (there < 0 || through < 0) {
            out << "bench-pedal-latency: change " << i << " never arrived\n";
            return false;
        }
        latency->toDirect.append(double(there - written) / 1e6);
        latency->toCarried.append(double(through - written) / 1e6);
        latency->added.append(double(through - there) / 1e6);
        ::usleep(2000);
    }
    return true;
}

qint64 rawNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The Windows pedal under Wine with SDL, the driver's device its joystick 1
// (one axis, which SDL and Wine make X), vJoy the stand-in that notes when
// each value came, on the performance counter: under Wine the clock of
// CLOCK_MONOTONIC_RAW. False, with nothing measured, when any part is missing.
bool measureUnderWine(UinputStick &driver, QList<double> *toVJoy, QTextStream &out)
{
    const QString folder = qEnvironmentVariable("TACHYLINE_WINDOWS_FOLDER");
    const QString prefix = qEnvironmentVariable("TACHYLINE_WINE_PREFIX");
    const QString standin = qEnvironmentVariable("TACHYLINE_VJOY_STANDIN");
    const QString wine = QStandardPaths::findExecutable(QStringLiteral("wine64"), { "/usr/lib/wine", "/usr/bin" });
    if (folder.isEmpty() || prefix.isEmpty() || standin.isEmpty() || wine.isEmpty())
        return false;
    const QString beside = QStringLiteral("/tmp/windows-vjoy");
    QProcess::execute(QStringLiteral("cp"), { "-r", folder, beside });
    QFile::copy(standin, beside + QStringLiteral("/vJoyInterface.dll"));
    if (!WinePrefix(prefix).findControllers(true, false))
        return false;
    const QString times = QStringLiteral("/tmp/vjoy-times.txt");
    QFile::remove(times);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), prefix);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    env.insert(QStringLiteral("TACHYLINE_VJOY_TIMES"), times);
    env.remove(QStringLiteral("DISPLAY"));
    QProcess pedal;
    pedal.setProcessEnvironment(env);
    // A Windows console program under Wine wants a terminal.
    const QString command = wine + QStringLiteral(" ") + beside
        + QStringLiteral("/tachyline-pedal.exe --pedal 1 --pedal-axis X --block tachyline-latency-none");
    pedal.start(QStringLiteral("script"), { "-qfec", command, "/dev/null" });
    QFile file(times);
    QByteArray seen;
    // Each new line of the stand-in's: a value and its time.
    const auto next = [&](int expected, int timeoutMs) -> qint64 {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            if (file.isOpen() || file.open(QIODevice::ReadOnly))
                seen += file.readAll();
            int end = 0;
            while ((end = int(seen.indexOf('\n'))) >= 0) {
                const QList<QByteArray> fields = seen.left(end).split(' ');
                seen.remove(0, end + 1);
                if (fields.size() == 2 && (expected < 0 || std::abs(fields.at(0).toInt() - expected) <= 1))
                    return fields.at(1).toLongLong();
            }
            QCoreApplication::processEvents();
            ::usleep(500);
        }
        return -1;
    };
    bool measured = next(-1, 180000) >= 0;
    if (!measured)
        out << "bench-pedal-latency: the Windows pedal under Wine never set vJoy's axis: "
            << QString::fromLocal8Bit(pedal.readAll()) << "\n";
    for (int i = 0; measured && i < 200; ++i) {
        const int value = i % 2 == 0 ? 700 : 300;
        const int expected = int(std::lround(double(value) / pedalMaximum * 0x8000));
        const qint64 written = rawNowNs();
        driver.set(ABS_Y, value);
        const qint64 there = next(expected, 5000);
        measured = there >= 0;
        if (measured)
            toVJoy->append(double(there - written) / 1e6);
        ::usleep(20000);
    }
    pedal.kill();
    pedal.waitForFinished();
    QProcess::execute(
        QStandardPaths::findExecutable(QStringLiteral("wineserver"), { "/usr/lib/wine", "/usr/bin" }), { "-k" });
    return measured;
}

// Over these seconds; beside it, the floor that wakes as often.
QString costLines(const QString &what, qint64 pid, int floorMs, int seconds)
{
    ProcessCost floor;
    QString error;
    const bool floored = ProcessCost::ofFloor(QStringLiteral(TIMER_FLOOR_EXECUTABLE), floorMs, seconds, &floor, &error);
    return costLine(what, ProcessCost::over(ProcessProbe(pid), seconds)) + QStringLiteral("\n")
        + (floored ? costLine(QStringLiteral("  the floor: a program that wakes every %1 ms").arg(floorMs), floor)
                   : QStringLiteral("  the floor: ") + error)
        + QStringLiteral("\n");
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int probe = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (probe < 0) {
        out << "bench-pedal-latency: no /dev/uhid here: it runs in the test command's virtual machine\n";
        return 2;
    }
    ::close(probe);

    UinputStick driver;
    if (!driver.make(QStringLiteral("Latency test throttle"), { ABS_Y }, pedalMaximum, { BTN_TRIGGER, BTN_THUMB })) {
        out << "bench-pedal-latency: " << driver.errorString() << "\n";
        return 2;
    }
    Latency floor;
    {
        QProcess relay;
        const QString node = startRelay(relay, driver.devicePath());
        const bool measured = !node.isEmpty() && measureLatency(driver, node, &floor, out);
        relay.kill();
        relay.waitForFinished();
        if (!measured) {
            out << "bench-pedal-latency: the floor did not run: " << QString::fromLocal8Bit(relay.readAll()) << "\n";
            return 2;
        }
    }
    Latency carried;
    PedalProcess pedal(QStringLiteral(PEDAL_EXECUTABLE));
    const QString noBlock = QStringLiteral("tachyline-latency-none-%1").arg(QCoreApplication::applicationPid());
    if (!pedal.start({ "--block", noBlock, "--pedal", driver.devicePath(), "--pedal-axis", "ABS_Y" })
        || !measureLatency(driver, pedal.devicePath(), &carried, out)) {
        out << "bench-pedal-latency: the pedal did not run: " << QString::fromLocal8Bit(pedal.console()) << "\n";
        return 2;
    }
    out << "The driver's throttle, " << changes << " changes, timed by the kernel from the write:\n"
        << row(QStringLiteral("on his own device (a game reading it directly)"), carried.toDirect) << "\n"
        << row(QStringLiteral("on the virtual pedal (tachyline-pedal carrying it)"), carried.toCarried) << "\n"
        << row(QStringLiteral("added by the pedal (from his device's event)"), carried.added) << "\n"
        << row(QStringLiteral("  the floor: added by bench-relay-floor"), floor.added) << "\n"
        << Qt::flush;

    const int seconds = 5;
    out << "What it costs:\n"
        << costLines(QStringLiteral("cruise off, your pedal still"), pedal.pid(), 50, seconds) << Qt::flush;
    {
        const std::string name = "tachyline-latency-" + std::to_string(QCoreApplication::applicationPid());
        NamedSharedMemory block(name, cruiseBlockSize);
        unsigned char *view = block.createOrOpen() ? static_cast<unsigned char *>(block.map()) : nullptr;
        if (!view)
            return 2;
        const float speed = 22.0f;
        const float target = 22.2f;
        std::memcpy(view, &speed, 4);
        std::memcpy(view + 4, &target, 4);
        view[8] = 1;
        QTimer beat;
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [view] { ++view[10]; });
        beat.start(10);
        PedalProcess holding(QStringLiteral(PEDAL_EXECUTABLE));
        if (!holding.start({ "--block", QString::fromStdString(name) })) {
            NamedSharedMemory::remove(name);
            return 2;
        }
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        out << costLines(
            QStringLiteral("cruise holding, a block beating 100 times a second"), holding.pid(), 10, seconds)
            << Qt::flush;
        NamedSharedMemory::remove(name);
    }
    // Alone with the driver's device: the Linux pedal would be a joystick too.
    pedal.kill();
    QList<double> toVJoy;
    if (measureUnderWine(driver, &toVJoy, out))
        out << "The Windows pedal under Wine (SDL), its joystick asked every millisecond, " << toVJoy.size()
            << " changes:\n"
            << row(QStringLiteral("from his device's change to vJoy's SetAxis"), toVJoy) << "\n"
            << Qt::flush;
    else
        out << "The Windows pedal under Wine: not measured (no Windows build, Wine prefix or vJoy stand-in given)\n";

    const double beyond = percentile(carried.added, 0.99) - percentile(floor.added, 0.99);
    out << QStringLiteral("The pedal's own share at the 99th percentile, beyond the floor's: %1 ms (at most %2)\n")
               .arg(beyond, 0, 'f', 3)
               .arg(mostAddedMs);
    return beyond < mostAddedMs ? 0 : overItsGoal;
}
