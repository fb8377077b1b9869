// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/sharedcruiseblock.h"
#include "channel/commandserver.h"
#include "consoleprocess.h"
#include "evdevwatch.h"
#include "pedal/uhidpedal.h"
#include "pedalprocess.h"
#include "process/namedsharedmemory.h"
#include "simulatedcar.h"
#include "trywait.h"
#include "uinputstick.h"
#include "wineprefix.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/hidraw.h>
#include <linux/joystick.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int full = UhidPedal::axisMaximum;

// A block of the test's own name, which the test keeps as Tachyline would:
// the state it is given, and a beat a hundred times a second until told.
class TestBlock
{
public:
    explicit TestBlock(const std::string &name)
        : name(name)
    {
        NamedSharedMemory block(name, cruiseBlockSize);
        if (block.createOrOpen())
            view = static_cast<unsigned char *>(block.map());
        if (view)
            std::memset(view, 0, cruiseBlockSize);
        beat.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beat, &QTimer::timeout, [this] { step(); });
        beat.start(10);
    }
    ~TestBlock() { NamedSharedMemory::remove(name); }

    bool there() const { return view != nullptr; }
    void publish(float speed, float target, int engaged)
    {
        std::memcpy(view, &speed, 4);
        std::memcpy(view + 4, &target, 4);
        view[8] = quint8(engaged);
        step();
    }
    void setSpeed(float speed) { std::memcpy(view, &speed, 4); }
    void stopBeating() { beat.stop(); }
    qint64 lastBeatNs() const { return lastBeat; }
    void remove() { NamedSharedMemory::remove(name); }

private:
    void step()
    {
        quint16 count = 0;
        std::memcpy(&count, view + 10, 2);
        ++count;
        std::memcpy(view + 10, &count, 2);
        lastBeat = EvdevWatch::nowNs();
    }

    std::string name;
    unsigned char *view = nullptr;
    QTimer beat;
    qint64 lastBeat = 0;
};

// The built tachyline-pedal.
class RunningPedal : public PedalProcess
{
public:
    RunningPedal()
        : PedalProcess(QStringLiteral(TACHYLINE_PEDAL))
    {
    }
};

// A device of the test's own as the driver's throttle pedal (0 to 1023, as
// many pedals are).
bool makeTestThrottle(UinputStick &driver)
{
    return driver.make(QStringLiteral("Test throttle"), { ABS_Y }, 1023, { BTN_TRIGGER, BTN_THUMB });
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromLocal8Bit(process.readAll());
}

// What udev knows of a node: its properties, and its tags.
QString udevProperties(const QString &node)
{
    return run(QStringLiteral("udevadm"), { "info", "--query=property", "--name=" + node });
}

QString udevTags(const QString &node)
{
    const QString all = run(QStringLiteral("udevadm"), { "info", "--query=all", "--name=" + node });
    static const QRegularExpression tags(QStringLiteral("^E: TAGS=(.*)$"), QRegularExpression::MultilineOption);
    return tags.match(all).captured(1);
}

// The nodes beside an event node: its js* and its hidraw*.
QString siblingNode(const QString &eventNode, const QString &inFolder, const QString &pattern)
{
    const QString sys = QStringLiteral("/sys/class/input/") + QFileInfo(eventNode).fileName() + inFolder;
    const QStringList found = QDir(sys).entryList({ pattern }, QDir::Dirs | QDir::System);
    return found.isEmpty() ? QString()
                           : QStringLiteral("/dev/") + (pattern.startsWith("js") ? "input/" : "") + found.first();
}

// A rule file in udev's runtime folder, in effect while the object lives.
class UdevRule
{
public:
    UdevRule(const QString &name, const QByteArray &text)
        : path(QStringLiteral("/run/udev/rules.d/") + name)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
        file.close();
        reload();
    }
    ~UdevRule()
    {
        QFile::remove(path);
        reload();
    }
    UdevRule(const UdevRule &) = delete;
    UdevRule &operator=(const UdevRule &) = delete;
    bool inEffect() const { return written; }
    // Bounded, and said: a udev that does not answer leaves the rules as they
    // were, and does not hold the test up.
    static void reload()
    {
        QProcess udevadm;
        udevadm.setProcessChannelMode(QProcess::MergedChannels);
        udevadm.start(QStringLiteral("udevadm"), { "control", "--reload", "--timeout=20" });
        if (!udevadm.waitForFinished(30000) || udevadm.exitCode() != 0)
            qWarning().noquote() << "udevadm control --reload did not answer:" << udevadm.readAll();
    }

private:
    QString path;
    bool written = false;
};

QByteArray projectRule()
{
    QFile file(QStringLiteral(TACHYLINE_UDEV_RULE));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// This machine has no seat: what a desktop gives the user at its seat (the
// joysticks, by udev's uaccess), the driver's user gets here as their owner.
const QByteArray joysticksToTheDriver = "SUBSYSTEM==\"input\", ENV{ID_INPUT_JOYSTICK}==\"1\", OWNER=\"nobody\"\n";
// A desktop leaves a device's hidraw node root's; some tools' rules give it to
// the player.
const QByteArray hidrawToTheDriver = "SUBSYSTEM==\"hidraw\", OWNER=\"nobody\", MODE=\"0600\"\n";

// Wine as the driver runs it, for one row: as an ordinary user, not root (who
// may open any node whatever its mode), given the devices as a seat gives
// them (joysticksToTheDriver, and what else the row asks), in no group that
// may read every input device, with the project's rule in effect; his prefix
// his own, finding controllers the way the row asks. Every Wine process of
// his ends with the object, and the rules are taken out.
class DriversWine
{
public:
    DriversWine(bool sdl, bool hidraw, const QByteArray &seatRules = joysticksToTheDriver)
        : rule(QStringLiteral("60-tachyline-pedal.rules"), projectRule())
        , seat(QStringLiteral("61-test-seat.rules"), seatRules)
    {
        if (!folder.isEmpty() && !prefix.isEmpty() && !wine.isEmpty())
            set = WinePrefix(prefix).findControllers(sdl, hidraw) && rule.inEffect() && seat.inEffect();
        QDir().mkpath(home);
        QProcess::execute(QStringLiteral("chown"), { user, home });
    }
    ~DriversWine()
    {
        if (!wine.isEmpty())
            QProcess::execute(QStringLiteral("setpriv"), command(wineserver(), { "-k" }));
    }
    DriversWine(const DriversWine &) = delete;
    DriversWine &operator=(const DriversWine &) = delete;

    // Why the row cannot run here; empty when it can.
    QString missing() const
    {
        if (folder.isEmpty() || prefix.isEmpty() || wine.isEmpty())
            return QStringLiteral("no Windows build, Wine or driver's prefix given (TACHYLINE_WINDOWS_FOLDER, "
                                  "TACHYLINE_DRIVER_WINE_PREFIX)");
        return set ? QString() : QStringLiteral("the driver's prefix or udev's rules could not be set");
    }
    QString program(const QString &exe) const { return folder + "/" + exe; }
    // One of the Windows build's programs, started in a terminal as the driver.
    bool start(ConsoleProcess &process, const QString &exe, const QStringList &arguments) const
    {
        return process.start(QStringLiteral("setpriv"), command(wine, QStringList{ program(exe) } + arguments), {});
    }

private:
    static QString wineserver()
    {
        return QStandardPaths::findExecutable("wineserver", { "/usr/lib/wine", "/usr/bin" });
    }
    // setpriv's arguments: the driver, his environment, what he runs.
    QStringList command(const QString &what, const QStringList &arguments) const
    {
        return QStringList{ "--reuid=" + user, "--regid=nogroup", "--clear-groups", "--", "env", "-i" } + environment()
            + QStringList{ what } + arguments;
    }
    QStringList environment() const
    {
        QStringList all = QProcessEnvironment::systemEnvironment().toStringList().filter(
            QRegularExpression("^(?!DISPLAY=|HOME=|USER=|WINEDEBUG=|WINEPREFIX=)"));
        // TACHYLINE_WINEDEBUG: Wine's own channels, to see what its device bus did.
        const QString debug = qEnvironmentVariable("TACHYLINE_WINEDEBUG", QStringLiteral("-all"));
        return all << "HOME=" + home << "USER=" + user << "WINEPREFIX=" + prefix << "WINEDEBUG=" + debug
                   << "WINEDLLOVERRIDES=mscoree,mshtml=";
    }

    QString folder = qEnvironmentVariable("TACHYLINE_WINDOWS_FOLDER");
    QString prefix = qEnvironmentVariable("TACHYLINE_DRIVER_WINE_PREFIX");
    QString wine = QStandardPaths::findExecutable("wine64", { "/usr/lib/wine", "/usr/bin" });
    QString user = QStringLiteral("nobody");
    QString home = QStringLiteral("/tmp/wine-driver-home");
    UdevRule rule;
    UdevRule seat;
    bool set = false;
};

// Which of the input and hidraw nodes Wine's device bus holds open now.
QString nodesWineHolds()
{
    QStringList held;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList({ "[0-9]*" }, QDir::Dirs)) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().contains("winedevice"))
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
            const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
            if (target.startsWith("/dev/input/") || target.startsWith("/dev/hidraw"))
                held << target;
        }
    }
    held.sort();
    return held.isEmpty() ? QStringLiteral("none") : held.join(", ");
}

// What a --list under Wine says of the pedal from the moment the object is
// made: it came (as which joystick, X at what), where X went, that it went;
// and, when that does not come, what the pedal's own event node showed
// meanwhile, so that a failure tells whether the pedal moved and Wine did
// not, or the pedal never moved.
class WineView
{
public:
    explicit WineView(ConsoleProcess &list)
        : list(list)
        , from(list.lines().size())
    {
    }

    bool came(int timeoutMs)
    {
        static const QRegularExpression pattern(
            QStringLiteral("--pedal (\\d+)  Tachyline pedal\\n    --pedal-axis X +0 to 65535, now (\\d+)"));
        QRegularExpressionMatch match;
        if (!QTest::qWaitFor([&] { return (match = pattern.match(said())).hasMatch(); }, timeoutMs))
            return false;
        number = match.captured(1);
        firstX = match.captured(2).toInt();
        return true;
    }
    bool followed(PedalProcess &pedal, const std::function<bool(int)> &holds, int timeoutMs)
    {
        if (!watching)
            watching = pedalsNode.open(pedal.devicePath());
        return QTest::qWaitFor(
            [&] {
                lookAtThePedal();
                const QList<int> x = xValues();
                return !x.isEmpty() && holds(x.last());
            },
            timeoutMs);
    }
    bool gone(int timeoutMs)
    {
        const QString line = "--pedal " + number + "  Tachyline pedal: gone";
        return QTest::qWaitFor([&] { return said().contains(line); }, timeoutMs);
    }
    QString xLine() const
    {
        QStringList values;
        for (const int x : xValues())
            values << QString::number(x);
        return values.join(", ");
    }
    QString failure(PedalProcess &pedal)
    {
        if (!watching)
            watching = pedalsNode.open(pedal.devicePath());
        lookAtThePedal();
        QString ownNode = QStringLiteral("not read (%1)").arg(pedalsNode.errorString());
        if (watching && highest > 0)
            ownNode
                = QStringLiteral("X up to %1, now %2: the pedal moved and Wine did not see it").arg(highest).arg(now);
        else if (watching)
            ownNode = QStringLiteral("X at 0 all along: the pedal never moved");
        return QStringLiteral("--list said: %1\nthe pedal's own node %2: %3\nWine holds: %4\nthe pedal said: %5")
            .arg(said().right(1500), pedal.devicePath(), ownNode, nodesWineHolds(),
                QString::fromLocal8Bit(pedal.console()));
    }

    QString number;
    int firstX = -1;

private:
    QString said() const { return QString::fromUtf8(list.lines().mid(from)); }
    QList<int> xValues() const
    {
        QList<int> values;
        const QRegularExpression moved("--pedal " + number + " --pedal-axis X: (\\d+)  Tachyline pedal");
        QRegularExpressionMatchIterator all = moved.globalMatch(said());
        while (all.hasNext())
            values.append(all.next().captured(1).toInt());
        return values;
    }
    void lookAtThePedal()
    {
        if (!watching)
            return;
        now = pedalsNode.value(ABS_X);
        highest = std::max(highest, now);
    }

    ConsoleProcess &list;
    int from;
    EvdevWatch pedalsNode;
    bool watching = false;
    int highest = 0;
    int now = 0;
};

double ms(qint64 fromNs, qint64 toNs)
{
    return double(toNs - fromNs) / 1e6;
}

bool nearly(int value, double throttle)
{
    return std::abs(value - int(std::lround(throttle * full))) <= 1;
}

} // namespace

// The built tachyline-pedal in a real kernel, as the test command's virtual
// machine runs it (it skips, saying so, where /dev/uhid cannot be opened): its
// device as a game reads it and as udev classes it; the loop against a block
// and a car of the test's own; every way of letting go, timed from the
// block's change to the device's event; a continue after a stop; the
// driver's own pedal; and the Windows build's --list under Wine seeing the
// Linux pedal through each of Wine's ways of finding controllers. Every
// measured value is printed.
class tst_PedalKernel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deviceAsAGameReadsIt();
    void udevClassesIt();
    void udevRuleGivesUhidToTheSeat();
    void udevRuleKeepsWineOffTheJoystickNode();
    void holdsTheSpeed();
    void letsGo_data();
    void letsGo();
    void carriesOnAfterAContinue_data();
    void carriesOnAfterAContinue();
    void driversPedal_data();
    void driversPedal();
    void listShowsTheDriversPedal();
    void wheelButtons();
    void seenUnderWine_data();
    void seenUnderWine();
    void comesAndGoesUnderWine();
    void firstReadingUnderWine_data();
    void firstReadingUnderWine();

private:
    // A pedal taking cruise up from a block that says engaged below the
    // target, until its throttle is open this far.
    bool startHolding(
        RunningPedal &pedal, TestBlock &block, EvdevWatch &watch, double open, const QStringList &more = {});
    std::string blockName() const;

    int row = 0;
};

void tst_PedalKernel::initTestCase()
{
    const int probe = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (probe < 0)
        QSKIP("no /dev/uhid that a test may open: this runs in the test command's virtual machine "
              "(tests/vm/pedal-in-vm)");
    ::close(probe);
}

void tst_PedalKernel::init()
{
    ++row;
}

std::string tst_PedalKernel::blockName() const
{
    return "tachyline-kernel-" + std::to_string(QCoreApplication::applicationPid()) + "-" + std::to_string(row);
}

bool tst_PedalKernel::startHolding(
    RunningPedal &pedal, TestBlock &block, EvdevWatch &watch, double open, const QStringList &more)
{
    block.publish(20.0f, 22.0f, 1);
    if (!pedal.start(QStringList{ "--block", QString::fromStdString(blockName()) } + more)
        || !watch.open(pedal.devicePath()))
        return false;
    return watch.waitFor(
               ABS_X, [open](int x) { return x >= open * full; }, 5000)
        >= 0;
}

// Its name, bus, axes with their ranges and neither fuzz nor flat, buttons,
// at rest; its joystick node and its hidraw node, with our descriptor.
void tst_PedalKernel::deviceAsAGameReadsIt()
{
    RunningPedal pedal;
    QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()) }), pedal.console().constData());
    EvdevWatch watch;
    QVERIFY2(watch.open(pedal.devicePath()), qPrintable(watch.errorString()));
    libevdev *device = watch.device();
    QCOMPARE(QString::fromUtf8(libevdev_get_name(device)), QStringLiteral("Tachyline pedal"));
    QCOMPARE(libevdev_get_id_bustype(device), BUS_VIRTUAL);
    QList<int> axes;
    QList<int> keys;
    for (int code = 0; code <= ABS_MAX; ++code) {
        if (libevdev_has_event_code(device, EV_ABS, unsigned(code)))
            axes.append(code);
    }
    for (int code = 0; code <= KEY_MAX; ++code) {
        if (libevdev_has_event_code(device, EV_KEY, unsigned(code)))
            keys.append(code);
    }
    QCOMPARE(axes, (QList<int>{ ABS_X, ABS_Y }));
    QCOMPARE(keys, (QList<int>{ BTN_TRIGGER, BTN_THUMB }));
    for (const int axis : axes) {
        const input_absinfo *info = libevdev_get_abs_info(device, unsigned(axis));
        QCOMPARE(info->minimum, 0);
        QCOMPARE(info->maximum, full);
        QCOMPARE(info->fuzz, 0);
        QCOMPARE(info->flat, 0);
    }
    QCOMPARE(watch.value(ABS_X), 0);
    QVERIFY(watch.value(ABS_Y) <= 1);
    qInfo().noquote() << "the device:" << pedal.devicePath() << libevdev_get_name(device) << "bus"
                      << libevdev_get_id_bustype(device) << "axes ABS_X, ABS_Y 0 to" << full
                      << "fuzz 0 flat 0, buttons BTN_TRIGGER, BTN_THUMB";

    const QString stick = siblingNode(pedal.devicePath(), "/device", "js*");
    QVERIFY2(!stick.isEmpty(), "no js node: is joydev loaded?");
    const int js = ::open(QFile::encodeName(stick).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(js >= 0);
    char name[64] = {};
    unsigned char jsAxes = 0;
    unsigned char jsButtons = 0;
    js_corr correction[2]{};
    QVERIFY(::ioctl(js, JSIOCGNAME(sizeof name), name) > 0);
    QVERIFY(::ioctl(js, JSIOCGAXES, &jsAxes) == 0 && ::ioctl(js, JSIOCGBUTTONS, &jsButtons) == 0);
    QVERIFY(::ioctl(js, JSIOCGCORR, correction) == 0);
    // The state it starts a reader with: X (axis 0) at its bottom.
    js_event event{};
    bool atRest = false;
    QVERIFY(QTest::qWaitFor(
        [&] {
            while (::read(js, &event, sizeof event) == sizeof event) {
                if (event.type == (JS_EVENT_AXIS | JS_EVENT_INIT) && event.number == 0)
                    atRest = event.value == -32767;
                if (event.type == (JS_EVENT_AXIS | JS_EVENT_INIT) && event.number == 0)
                    return true;
            }
            return false;
        },
        2000));
    ::close(js);
    QCOMPARE(QString::fromLatin1(name), QStringLiteral("Tachyline pedal"));
    QCOMPARE(int(jsAxes), 2);
    QCOMPARE(int(jsButtons), 2);
    QCOMPARE(correction[0].coef[0], correction[0].coef[1]); // no dead band at the middle
    QVERIFY2(atRest, qPrintable(QString::number(event.value)));
    qInfo().noquote() << "its joystick node:" << stick << jsAxes << "axes," << jsButtons
                      << "buttons, no dead band; X at rest" << event.value;

    const QString raw = siblingNode(pedal.devicePath(), "/device/device/hidraw", "hidraw*");
    QVERIFY2(!raw.isEmpty(), "no hidraw node");
    const int hid = ::open(QFile::encodeName(raw).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(hid >= 0);
    hidraw_report_descriptor descriptor{};
    int size = 0;
    QVERIFY(::ioctl(hid, HIDIOCGRDESCSIZE, &size) == 0);
    descriptor.size = unsigned(size);
    QVERIFY(::ioctl(hid, HIDIOCGRDESC, &descriptor) == 0);
    ::close(hid);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(descriptor.value), size), UhidPedal::reportDescriptor());
    qInfo().noquote() << "its hidraw node:" << raw << "with our report descriptor of" << size << "bytes";
}

// A joystick to udev's input_id, and nothing else; the seated user's by the
// uaccess tag that udev's own rules give joysticks.
void tst_PedalKernel::udevClassesIt()
{
    RunningPedal pedal;
    QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()) }), pedal.console().constData());
    QProcess::execute(QStringLiteral("udevadm"), { "settle" });
    const QString properties = udevProperties(pedal.devicePath());
    qInfo().noquote() << "udev's properties of" << pedal.devicePath() << ":"
                      << properties.split('\n').filter("ID_INPUT").join(", ");
    QVERIFY2(properties.contains("ID_INPUT=1"), qPrintable(properties));
    QVERIFY2(properties.contains("ID_INPUT_JOYSTICK=1"), qPrintable(properties));
    for (const char *other : { "ID_INPUT_ACCELEROMETER", "ID_INPUT_KEY=", "ID_INPUT_KEYBOARD", "ID_INPUT_MOUSE",
             "ID_INPUT_TOUCHPAD", "ID_INPUT_TABLET", "ID_INPUT_POINTINGSTICK" })
        QVERIFY2(!properties.contains(QLatin1String(other)), other);
    const QString tags = udevTags(pedal.devicePath());
    qInfo().noquote() << "its tags:" << tags;
    QVERIFY2(tags.contains(":uaccess:"), qPrintable(tags));
    const QString stick = siblingNode(pedal.devicePath(), "/device", "js*");
    QVERIFY2(udevTags(stick).contains(":uaccess:"), qPrintable(stick + ": " + udevTags(stick)));
}

// The project's rule tags /dev/uhid for the seated user; without it udev's
// own rules leave it root's.
void tst_PedalKernel::udevRuleGivesUhidToTheSeat()
{
    const QString installed = QStringLiteral("/run/udev/rules.d/60-tachyline-pedal.rules");
    QDir().mkpath(QFileInfo(installed).path());
    const auto reapply = [] {
        QProcess::execute(QStringLiteral("udevadm"), { "control", "--reload" });
        QProcess::execute(QStringLiteral("udevadm"), { "trigger", "--sysname-match=uhid", "--settle" });
    };
    QFile::remove(installed);
    reapply();
    const QString before = udevTags("/dev/uhid");
    QVERIFY(QFile::copy(QStringLiteral(TACHYLINE_UDEV_RULE), installed));
    reapply();
    const QString with = udevTags("/dev/uhid");
    QFile::remove(installed);
    reapply();
    qInfo().noquote() << "/dev/uhid's tags without the rule:" << (before.isEmpty() ? "none" : before)
                      << "; with it:" << with;
    QVERIFY2(!before.contains("uaccess"), qPrintable(before));
    QVERIFY2(with.contains(":uaccess:"), qPrintable(with));
}

// With the project's rule the pedal's js node is nobody's to write, root's
// aside, and no longer the seat's: Wine, which opens a node for writing, cannot
// take it; games read it as before. Without the rule a user of the input
// group (or the seat's) may open it for writing, as Wine does.
void tst_PedalKernel::udevRuleKeepsWineOffTheJoystickNode()
{
    const auto opensAsTheDriver = [](const QString &node, const char *how) {
        return QProcess::execute(QStringLiteral("setpriv"),
                   { "--reuid=nobody", "--regid=nogroup", "--groups=input", "--", "sh", "-c",
                       QStringLiteral("exec 2>/dev/null 3%1%2").arg(QLatin1String(how), node) })
            == 0;
    };
    QString withoutRule;
    {
        RunningPedal pedal;
        QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()) }), pedal.console().constData());
        QProcess::execute(QStringLiteral("udevadm"), { "settle" });
        const QString stick = siblingNode(pedal.devicePath(), "/device", "js*");
        withoutRule = opensAsTheDriver(stick, "<>") ? "may be opened for writing" : "may not be opened for writing";
    }
    const UdevRule rule(QStringLiteral("60-tachyline-pedal.rules"), projectRule());
    QVERIFY(rule.inEffect());
    RunningPedal pedal;
    QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()) }), pedal.console().constData());
    QProcess::execute(QStringLiteral("udevadm"), { "settle" });
    const QString stick = siblingNode(pedal.devicePath(), "/device", "js*");
    QVERIFY2(!stick.isEmpty(), "no js node: is joydev loaded?");
    const QString stickProperties = udevProperties(stick);
    const QString stickTags = udevTags(stick);
    struct stat node
    {
    };
    QCOMPARE(::stat(QFile::encodeName(stick).constData(), &node), 0);
    qInfo().noquote() << "with the rule, the js node" << stick << "mode" << QString::number(node.st_mode & 07777, 8)
                      << "tags" << (stickTags.isEmpty() ? "none" : stickTags)
                      << "; as a user of the input group: without the rule it" << withoutRule;
    QVERIFY2(!stickProperties.contains("ID_INPUT_JOYSTICK=1"), qPrintable(stickProperties));
    QVERIFY2(!stickTags.contains("uaccess"), qPrintable(stickTags));
    QCOMPARE(node.st_mode & 0222, 0u);
    QVERIFY(!opensAsTheDriver(stick, "<>"));
    QVERIFY(opensAsTheDriver(stick, "<"));
    // The event node stays the seat's joystick.
    QVERIFY(udevProperties(pedal.devicePath()).contains("ID_INPUT_JOYSTICK=1"));
    QVERIFY(udevTags(pedal.devicePath()).contains(":uaccess:"));
    QVERIFY(opensAsTheDriver(pedal.devicePath(), "<>"));
}

// The axis opens while engaged below the target, and a car driven by it
// settles at the target.
void tst_PedalKernel::holdsTheSpeed()
{
    TestBlock block(blockName());
    QVERIFY(block.there());
    SimulatedCar car(SimulatedCar::light());
    car.speed = 20.0f;
    const float target = 22.2f;
    block.publish(car.speed, target, 1);
    RunningPedal pedal;
    QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()) }), pedal.console().constData());
    EvdevWatch watch;
    QVERIFY(watch.open(pedal.devicePath()));
    QElapsedTimer clock;
    clock.start();
    qint64 openedAtMs = -1;
    float worstLate = 0.0f;
    qint64 lastMs = 0;
    while (clock.elapsed() < 15000) {
        QTest::qWait(10);
        const qint64 nowMs = clock.elapsed();
        car.throttle = float(watch.value(ABS_X)) / float(full);
        car.step(float(nowMs - lastMs) / 1000.0f);
        lastMs = nowMs;
        block.setSpeed(car.speed);
        if (openedAtMs < 0 && car.throttle > 0.0f)
            openedAtMs = nowMs;
        if (nowMs > 12000)
            worstLate = std::max(worstLate, std::fabs(car.speed - target));
    }
    qInfo().noquote() << QStringLiteral("holding %1 km/h from 72: the throttle open after %2 ms, at %3 after 15 s; "
                                        "the speed within %4 km/h of the target over the last 3 s")
                             .arg(double(target) * 3.6, 0, 'f', 1)
                             .arg(openedAtMs)
                             .arg(double(car.throttle), 0, 'f', 3)
                             .arg(double(worstLate) * 3.6, 0, 'f', 2);
    QVERIFY(openedAtMs >= 0 && openedAtMs < 1000);
    QVERIFY2(worstLate < 0.3f, qPrintable(QString::number(double(worstLate))));
}

void tst_PedalKernel::letsGo_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<double>("leastMs");
    QTest::addColumn<double>("mostMs");
    // The loop ticks every 10 ms while cruise holds; a stop request lets go
    // in the signal handler; the kernel takes the device away with the process.
    // Under software emulation a tick may come late by as much again.
    QTest::newRow("Tachyline switches cruise off (engaged 0)") << "off" << 0.0 << 40.0;
    QTest::newRow("the beat stands still") << "still" << 500.0 << 560.0;
    QTest::newRow("the block is removed") << "removed" << 0.0 << 40.0;
    QTest::newRow("SIGTERM") << "sigterm" << 0.0 << 25.0;
    QTest::newRow("SIGKILL: the device is gone") << "sigkill" << 0.0 << 100.0;
}

// From the block's change (or the signal) to the device's event.
void tst_PedalKernel::letsGo()
{
    QFETCH(QString, way);
    QFETCH(double, leastMs);
    QFETCH(double, mostMs);
    TestBlock block(blockName());
    RunningPedal pedal;
    EvdevWatch watch;
    QVERIFY2(startHolding(pedal, block, watch, 0.2), pedal.console().constData());
    watch.value(ABS_X);
    qint64 from = EvdevWatch::nowNs();
    if (way == "off")
        block.publish(20.0f, 22.0f, 0);
    else if (way == "still")
        block.stopBeating();
    else if (way == "removed")
        block.remove();
    else if (way == "sigterm")
        pedal.signal(SIGTERM);
    else
        pedal.signal(SIGKILL);
    if (way == "still")
        from = block.lastBeatNs();
    const qint64 at = way == "sigkill" ? watch.waitGone(2000)
                                       : watch.waitFor(
                                           ABS_X, [](int x) { return x == 0; }, 2000);
    QVERIFY2(at >= 0, pedal.console().constData());
    qInfo().noquote() << QStringLiteral("let go, %1: %2 ms")
                             .arg(QString::fromUtf8(QTest::currentDataTag()))
                             .arg(ms(from, at), 0, 'f', 1);
    QVERIFY(ms(from, at) >= leastMs && ms(from, at) <= mostMs);
    if (way == "sigterm") {
        QVERIFY(pedal.ended());
        QCOMPARE(pedal.exitCode(), 0);
    }
}

void tst_PedalKernel::carriesOnAfterAContinue_data()
{
    QTest::addColumn<bool>("cruising");
    QTest::addColumn<int>("stop");
    QTest::newRow("full throttle held, SIGSTOP and SIGCONT") << true << SIGSTOP;
    QTest::newRow("your pedal at half, cruise off, SIGSTOP and SIGCONT") << false << SIGSTOP;
    QTest::newRow("your pedal at half, cruise off, Ctrl+Z and fg") << false << SIGTSTP;
}

// Every signal the program handles puts the axis at rest first, SIGCONT too;
// after it the axis carries what the program carries again.
void tst_PedalKernel::carriesOnAfterAContinue()
{
    QFETCH(bool, cruising);
    QFETCH(int, stop);
    TestBlock block(blockName());
    UinputStick driver;
    QVERIFY2(makeTestThrottle(driver), qPrintable(driver.errorString()));
    QVERIFY(driver.set(ABS_Y, cruising ? 0 : 512));
    const QStringList withPedal{ "--pedal", driver.devicePath(), "--pedal-axis", "ABS_Y" };
    RunningPedal pedal;
    EvdevWatch watch;
    double carried = 512.0 / 1023;
    if (cruising) {
        QVERIFY2(startHolding(pedal, block, watch, 1.0, withPedal), pedal.console().constData());
        carried = 1.0;
    } else {
        block.publish(20.0f, 22.0f, 0);
        QVERIFY2(pedal.start(QStringList{ "--block", QString::fromStdString(blockName()) } + withPedal),
            pedal.console().constData());
        QVERIFY(watch.open(pedal.devicePath()));
        QVERIFY(watch.waitFor(
                    ABS_X, [&](int x) { return nearly(x, carried); }, 5000)
            >= 0);
    }
    pedal.signal(stop);
    QTest::qWait(300);
    watch.value(ABS_X);
    pedal.signal(SIGCONT);
    const qint64 continued = EvdevWatch::nowNs();
    const qint64 back = watch.waitFor(
        ABS_X, [&](int x) { return nearly(x, carried); }, 2000);
    QTest::qWait(1000);
    const int second = watch.value(ABS_X);
    qInfo().noquote() << QStringLiteral("%1: the axis at %2 again %3 ms after SIGCONT, and %4 a second later")
                             .arg(QString::fromUtf8(QTest::currentDataTag()))
                             .arg(carried, 0, 'f', 2)
                             .arg(back >= 0 ? ms(continued, back) : -1.0, 0, 'f', 1)
                             .arg(double(second) / full, 0, 'f', 2);
    QVERIFY2(back >= 0, pedal.console().constData());
    QVERIFY(nearly(second, carried));
}

void tst_PedalKernel::driversPedal_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("carried while cruise is off") << "off";
    QTest::newRow("the larger of the two while cruise holds") << "holding";
    QTest::newRow("unplugged: said, and cruise carries on without it") << "unplugged";
}

// A second device of the test's own as his throttle (0 to 1023, as many
// pedals are).
void tst_PedalKernel::driversPedal()
{
    QFETCH(QString, what);
    TestBlock block(blockName());
    UinputStick driver;
    QVERIFY2(makeTestThrottle(driver), qPrintable(driver.errorString()));
    const QStringList withPedal{ "--pedal", driver.devicePath(), "--pedal-axis", "ABS_Y" };
    RunningPedal pedal;
    EvdevWatch watch;
    if (what == "off") {
        block.publish(20.0f, 22.0f, 0);
        QVERIFY2(pedal.start(QStringList{ "--block", QString::fromStdString(blockName()) } + withPedal),
            pedal.console().constData());
        QVERIFY(watch.open(pedal.devicePath()));
        for (const int at : { 256, 767, 0 }) {
            QVERIFY(driver.set(ABS_Y, at));
            QVERIFY2(watch.waitFor(
                         ABS_X, [&](int x) { return nearly(x, at / 1023.0); }, 2000)
                    >= 0,
                qPrintable(QString::number(watch.value(ABS_X))));
        }
        return;
    }
    QVERIFY2(startHolding(pedal, block, watch, 0.2, withPedal), pedal.console().constData());
    block.publish(21.9f, 22.0f, 1); // just below the target: the cruise's throttle part open
    QTest::qWait(500);
    if (what == "holding") {
        QVERIFY(driver.set(ABS_Y, 1023));
        QVERIFY(watch.waitFor(
                    ABS_X, [](int x) { return x == full; }, 2000)
            >= 0);
        QVERIFY(driver.set(ABS_Y, 0));
        QVERIFY(watch.waitFor(
                    ABS_X, [](int x) { return x > 0 && x < full; }, 2000)
            >= 0);
        qInfo().noquote() << "holding at the target, your pedal up: the cruise's" << double(watch.value(ABS_X)) / full;
        return;
    }
    driver.unplug();
    QVERIFY2(
        pedal.says("Your pedal (Test throttle, ABS_Y) went away: carrying on without it"), pedal.console().constData());
    block.publish(20.0f, 22.0f, 1); // below the target: the cruise opens further, alone
    QVERIFY(watch.waitFor(
                ABS_X, [](int x) { return x == full; }, 5000)
        >= 0);
}

void tst_PedalKernel::listShowsTheDriversPedal()
{
    UinputStick driver;
    QVERIFY2(makeTestThrottle(driver), qPrintable(driver.errorString()));
    const QString list = run(QStringLiteral(TACHYLINE_PEDAL), { "--list" });
    qInfo().noquote() << "--list:" << list;
    QVERIFY2(list.contains(driver.devicePath() + "  Test throttle"), qPrintable(list));
    QVERIFY2(list.contains("--pedal-axis ABS_Y"), qPrintable(list));
}

namespace {
// A Tachyline of the test's own on the command channel: every command noted and answered.
class TestChannel
{
public:
    explicit TestChannel(const QString &folder)
        : path(folder + "/tachyline.socket")
    {
    }
    bool listen()
    {
        server = std::make_unique<CommandServer>();
        QObject::connect(server.get(), &CommandServer::raise_command, [this](quint32 client, const QString &line) {
            heard << line;
            server->answer(client, "Tachyline: " + line, false);
        });
        return server->listen(path);
    }
    void close() { server.reset(); }
    QStringList heard;

private:
    QString path;
    std::unique_ptr<CommandServer> server;
};
} // namespace

// The driver's wheel, a device of the test's own under a stable name (a link,
// as udev's by-id ones are): its buttons read as the panel's clicks and sent
// on the command channel; --list shows them; unplugged and plugged in again
// under the same name, and Tachyline gone and back, the buttons work again.
void tst_PedalKernel::wheelButtons()
{
    QTemporaryDir runtime;
    const QByteArray runtimeBefore = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", runtimeBefore); });
    TestChannel tachyline(runtime.path());
    QVERIFY(tachyline.listen());

    const QList<int> buttons{ BTN_TRIGGER, BTN_TRIGGER_HAPPY5, BTN_TRIGGER_HAPPY6 };
    auto wheel = std::make_unique<UinputStick>();
    QVERIFY2(wheel->make("Test wheel", { ABS_X }, 1023, buttons), qPrintable(wheel->errorString()));
    const QString list = run(QStringLiteral(TACHYLINE_PEDAL), { "--list" });
    qInfo().noquote() << "--list:" << list;
    QVERIFY2(list.contains(wheel->devicePath() + "  Test wheel"), qPrintable(list));
    QVERIFY2(list.contains("    buttons (DEVICE:BUTTON for --set-button and the others): BTN_TRIGGER "
                           "BTN_TRIGGER_HAPPY5 BTN_TRIGGER_HAPPY6"),
        qPrintable(list));

    QTemporaryDir links;
    const QString name = links.filePath("usb-Test_Wheel-event-joystick");
    QVERIFY(QFile::link(wheel->devicePath(), name));
    RunningPedal pedal;
    QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()), "--set-button", name + ":BTN_TRIGGER_HAPPY5",
                 "--off-button", name + ":BTN_TRIGGER_HAPPY6" }),
        pedal.console().constData());
    QVERIFY2(pedal.says("Connected to Tachyline: your buttons work."), pedal.console().constData());

    QVERIFY(wheel->press(BTN_TRIGGER_HAPPY5, true) && wheel->press(BTN_TRIGGER_HAPPY5, false));
    TRY_COMPARE(tachyline.heard, QStringList{ "cc coast" });
    QVERIFY2(pedal.says("Set/Coast: Tachyline: cc coast"), pedal.console().constData());
    // Held 1.2 s: the large step at half a second, and again at one.
    QVERIFY(wheel->press(BTN_TRIGGER_HAPPY5, true));
    QTest::qWait(1200);
    QVERIFY(wheel->press(BTN_TRIGGER_HAPPY5, false));
    TRY_COMPARE(tachyline.heard.size(), 3);
    QCOMPARE(tachyline.heard.mid(1), (QStringList{ "cc coast large", "cc coast large" }));
    QVERIFY(wheel->press(BTN_TRIGGER_HAPPY6, true));
    TRY_COMPARE(tachyline.heard.last(), QString("cc off"));
    QVERIFY(wheel->press(BTN_TRIGGER_HAPPY6, false));
    QVERIFY(wheel->press(BTN_TRIGGER, true) && wheel->press(BTN_TRIGGER, false)); // not bound
    QTest::qWait(200);
    QCOMPARE(tachyline.heard.size(), 4);

    wheel.reset();
    QVERIFY2(pedal.says(QStringLiteral("Your buttons' device %1 is gone: Set/Coast, Off idle until it is back.")
                            .arg(name)
                            .toLocal8Bit()),
        pedal.console().constData());
    wheel = std::make_unique<UinputStick>();
    QVERIFY(wheel->make("Test wheel", { ABS_X }, 1023, buttons));
    QVERIFY(QFile::remove(name) && QFile::link(wheel->devicePath(), name));
    QVERIFY2(pedal.says(
                 QStringLiteral("Your buttons' device %1 is back: Set/Coast, Off work again.").arg(name).toLocal8Bit()),
        pedal.console().constData());
    QVERIFY(wheel->press(BTN_TRIGGER_HAPPY6, true) && wheel->press(BTN_TRIGGER_HAPPY6, false));
    TRY_COMPARE(tachyline.heard.size(), 5);

    // Tachyline goes: nothing is kept for later; it comes back: the buttons work.
    tachyline.close();
    QVERIFY2(pedal.says("Tachyline is gone: your buttons wait for it."), pedal.console().constData());
    QVERIFY(wheel->press(BTN_TRIGGER_HAPPY6, true) && wheel->press(BTN_TRIGGER_HAPPY6, false));
    QVERIFY2(pedal.says("Off: Tachyline is not running (cc off not sent)."), pedal.console().constData());
    QVERIFY(tachyline.listen());
    TRY_COMPARE_WITH_TIMEOUT(pedal.console().count("Connected to Tachyline: your buttons work."), 2, 5000);
    QVERIFY(wheel->press(BTN_TRIGGER_HAPPY6, true) && wheel->press(BTN_TRIGGER_HAPPY6, false));
    TRY_COMPARE(tachyline.heard.size(), 6);
    pedal.signal(SIGTERM);
    QVERIFY(pedal.ended());
    QCOMPARE(pedal.exitCode(), 0);
}

void tst_PedalKernel::seenUnderWine_data()
{
    QTest::addColumn<bool>("sdl");
    QTest::addColumn<bool>("hidraw");
    QTest::newRow("Wine with SDL") << true << false;
    QTest::newRow("Wine's udev backend, hidraw and evdev") << false << true;
    QTest::newRow("Wine's udev backend, evdev alone") << false << false;
}

// The Windows build's --list, as the game would see the pedal, run by the
// driver with the project's rule in effect and another virtual device beside
// the pedal: opened before the pedal, it sees the pedal come at rest, its X
// axis follow, and the pedal go; opened after, at rest.
void tst_PedalKernel::seenUnderWine()
{
    QFETCH(bool, sdl);
    QFETCH(bool, hidraw);
    const DriversWine wine(sdl, hidraw, joysticksToTheDriver + (hidraw ? hidrawToTheDriver : QByteArray()));
    if (!wine.missing().isEmpty())
        QSKIP(qPrintable(wine.missing()));
    UinputStick other;
    QVERIFY(other.make("Other virtual stick", { ABS_X, ABS_Y }, 1023, { BTN_TRIGGER, BTN_THUMB }));
    ConsoleProcess before;
    QVERIFY(wine.start(before, "tachyline-pedal.exe", { "--list" }));
    QVERIFY2(before.waitForOutput("every joystick that comes or goes", 180000), before.lines().constData());

    TestBlock block(blockName());
    block.publish(20.0f, 22.0f, 0);
    RunningPedal pedal;
    WineView seen(before);
    QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()) }), pedal.console().constData());
    QVERIFY2(seen.came(60000), qPrintable(seen.failure(pedal)));
    qInfo().noquote() << QTest::currentDataTag() << ": opened before the pedal, it came as joystick" << seen.number
                      << "with X at" << seen.firstX << "through" << nodesWineHolds();
    QCOMPARE(seen.firstX, 0);

    block.publish(20.0f, 22.0f, 1);
    // A line for every tenth of the range: the last is near the top.
    QVERIFY2(seen.followed(
                 pedal, [](int x) { return x >= 0.9 * full; }, 30000),
        qPrintable(seen.failure(pedal)));
    block.publish(20.0f, 22.0f, 0);
    QVERIFY2(seen.followed(
                 pedal, [](int x) { return x == 0; }, 30000),
        qPrintable(seen.failure(pedal)));
    qInfo().noquote() << QTest::currentDataTag() << ": its X axis as cruise took up and let go:" << seen.xLine();

    ConsoleProcess after;
    QVERIFY(wine.start(after, "tachyline-pedal.exe", { "--list" }));
    WineView seenAfter(after);
    QVERIFY2(seenAfter.came(120000), qPrintable(seenAfter.failure(pedal)));
    qInfo().noquote() << QTest::currentDataTag() << ": opened after the pedal, X at" << seenAfter.firstX;
    QCOMPARE(seenAfter.firstX, 0);
    after.interrupt();
    QVERIFY(after.waitForFinished(30000));

    pedal.signal(SIGTERM);
    QVERIFY(pedal.ended());
    QVERIFY2(seen.gone(30000), before.lines().constData());
    before.interrupt();
    QVERIFY(before.waitForFinished(30000));
}

// Wine's udev backend as a driver has it (no SDL, hidraw not his), and the
// pedal made, removed and made again while the game runs, as the user
// service does when the pedal fails: every time Wine takes a node that
// carries the axis, and X follows cruise; the pedal's going takes nothing of
// Wine's with it.
void tst_PedalKernel::comesAndGoesUnderWine()
{
    const DriversWine wine(false, true);
    if (!wine.missing().isEmpty())
        QSKIP(qPrintable(wine.missing()));
    ConsoleProcess game;
    QVERIFY(wine.start(game, "tachyline-pedal.exe", { "--list" }));
    QVERIFY2(game.waitForOutput("every joystick that comes or goes", 180000), game.lines().constData());
    TestBlock block(blockName());
    QStringList rounds;
    for (int round = 1; round <= 10; ++round) {
        block.publish(20.0f, 22.0f, 0);
        WineView seen(game);
        RunningPedal pedal;
        QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()) }), pedal.console().constData());
        const QString at = QStringLiteral("round %1: ").arg(round);
        QVERIFY2(seen.came(60000), qPrintable(at + seen.failure(pedal)));
        const QString through = nodesWineHolds();
        QVERIFY2(!through.contains("/js"), qPrintable(at + "Wine took the joystick node: " + through));
        QCOMPARE(seen.firstX, 0);
        block.publish(20.0f, 22.0f, 1);
        QVERIFY2(seen.followed(
                     pedal, [](int x) { return x >= full / 2; }, 30000),
            qPrintable(at + seen.failure(pedal)));
        block.publish(20.0f, 22.0f, 0);
        QVERIFY2(seen.followed(
                     pedal, [](int x) { return x == 0; }, 30000),
            qPrintable(at + seen.failure(pedal)));
        pedal.signal(SIGTERM);
        QVERIFY(pedal.ended());
        QVERIFY2(seen.gone(30000), qPrintable(at + game.lines().right(2000)));
        rounds << QStringLiteral("%1 (X %2)").arg(through, seen.xLine());
    }
    qInfo().noquote() << "Wine's udev backend, the pedal made ten times while it runs: taken through"
                      << rounds.join("; ");
    game.interrupt();
    QVERIFY(game.waitForFinished(30000));
}

void tst_PedalKernel::firstReadingUnderWine_data()
{
    QTest::addColumn<bool>("sdl");
    QTest::newRow("Wine with SDL") << true;
    QTest::newRow("Wine's udev backend") << false;
}

// What a game reads the moment it takes the pedal (DirectInput 8), the pedal
// still at rest: opened, as at its start (three starts), and taken again, as
// whenever its window comes to the front. Wine shows the middle of X until the pedal next
// reports, then 0: each time it comes to 0, and how long the middle lasted is
// printed.
void tst_PedalKernel::firstReadingUnderWine()
{
    QFETCH(bool, sdl);
    const DriversWine wine(sdl, true);
    if (!wine.missing().isEmpty())
        QSKIP(qPrintable(wine.missing()));
    if (!QFileInfo::exists(wine.program("firstreading.exe")))
        QSKIP("no first-reading reader beside the Windows build (scripts/windows --with-tests builds it)");
    TestBlock block(blockName());
    block.publish(20.0f, 22.0f, 0);
    RunningPedal pedal;
    QVERIFY2(pedal.start({ "--block", QString::fromStdString(blockName()) }), pedal.console().constData());
    QTest::qWait(2000); // still

    // The game started three times (the first in a Wine that starts with it),
    // each taking the pedal again ten times.
    const int starts = 3;
    const int again = 10;
    static const QRegularExpression taken(
        QStringLiteral("(opened|taken again) \\d+: X (\\d+) (?:at once|for ([0-9.]+) ms, then (\\d+))"));
    QMap<QString, QList<double>> middleMs;
    for (int run = 0; run < starts; ++run) {
        ConsoleProcess game;
        QVERIFY(wine.start(game, "firstreading.exe", { "Tachyline pedal", QString::number(again) }));
        QVERIFY2(game.waitForFinished(240000), game.lines().constData());
        QVERIFY2(game.exitCode() == 0, qPrintable(QString::number(game.exitCode()) + ": " + game.lines()));
        QRegularExpressionMatchIterator all = taken.globalMatch(QString::fromUtf8(game.lines()));
        while (all.hasNext()) {
            const QRegularExpressionMatch one = all.next();
            const bool atOnce = one.captured(3).isEmpty();
            // Either the pedal's own 0 at once, or the middle until 0 came.
            QVERIFY2(atOnce ? one.captured(2) == "0" : one.captured(4) == "0", qPrintable(one.captured(0)));
            middleMs[one.captured(1)].append(atOnce ? 0.0 : one.captured(3).toDouble());
        }
    }
    QList<double> &opened = middleMs["opened"];
    QList<double> &takenAgain = middleMs["taken again"];
    QCOMPARE(opened.size(), starts);
    QCOMPARE(takenAgain.size(), starts * again);
    std::sort(takenAgain.begin(), takenAgain.end());
    QStringList openedMs;
    for (const double ms : opened)
        openedMs << QString::number(ms, 'f', 1);
    qInfo().noquote() << QTest::currentDataTag()
                      << QStringLiteral(": a game taking the still pedal (DirectInput 8) reads the middle of X, then "
                                        "0: started %1 times, opened %2 ms; taken again %3 times, p50 %4 ms, p99 %5 "
                                        "ms, at most %6 ms")
                             .arg(starts)
                             .arg(openedMs.join(", "))
                             .arg(takenAgain.size())
                             .arg(takenAgain.at(takenAgain.size() / 2), 0, 'f', 1)
                             .arg(takenAgain.at(takenAgain.size() * 99 / 100), 0, 'f', 1)
                             .arg(takenAgain.last(), 0, 'f', 1);
}

QTEST_GUILESS_MAIN(tst_PedalKernel)
#include "tst_pedalkernel.moc"
