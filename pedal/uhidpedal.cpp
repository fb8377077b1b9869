// SPDX-License-Identifier: GPL-3.0-or-later
#include "uhidpedal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int reportSize = 5; // X and Y, 16 bits each, least significant byte first; the buttons

// A joystick application: X and Y of 16 bits from 0 to 65535, two buttons,
// six bits of padding.
const unsigned char descriptor[] = {
    0x05, 0x01, // Usage Page (Generic Desktop)
    0x09, 0x04, // Usage (Joystick)
    0xa1, 0x01, // Collection (Application)
    0x09, 0x30, //   Usage (X)
    0x09, 0x31, //   Usage (Y)
    0x15, 0x00, //   Logical Minimum (0)
    0x27, 0xff, 0xff, 0x00, 0x00, //   Logical Maximum (65535)
    0x75, 0x10, //   Report Size (16)
    0x95, 0x02, //   Report Count (2)
    0x81, 0x02, //   Input (Data, Variable, Absolute)
    0x05, 0x09, //   Usage Page (Button)
    0x19, 0x01, //   Usage Minimum (1)
    0x29, 0x02, //   Usage Maximum (2)
    0x15, 0x00, //   Logical Minimum (0)
    0x25, 0x01, //   Logical Maximum (1)
    0x75, 0x01, //   Report Size (1)
    0x95, 0x02, //   Report Count (2)
    0x81, 0x02, //   Input (Data, Variable, Absolute)
    0x75, 0x06, //   Report Size (6)
    0x95, 0x01, //   Report Count (1)
    0x81, 0x03, //   Input (Constant): padding
    0xc0, // End Collection
};

void fillReport(unsigned char *data, int throttle, int still)
{
    data[0] = static_cast<unsigned char>(throttle & 0xff);
    data[1] = static_cast<unsigned char>((throttle >> 8) & 0xff);
    data[2] = static_cast<unsigned char>(still & 0xff);
    data[3] = static_cast<unsigned char>((still >> 8) & 0xff);
    data[4] = 0;
}

// The kernel takes a short event and fills the rest with zeros: an input
// report is its type, its size and its bytes.
constexpr std::size_t inputEventSize = offsetof(uhid_event, u.input2.data) + reportSize;

// For releaseNow(): the device's descriptor and the event that puts the
// throttle at rest, made before any signal can need them; and whether it did,
// behind the back of the last value written.
std::atomic<int> liveFd{ -1 };
std::atomic<bool> releasedBehind{ false };
uhid_event atRest;

QString systemError(int number)
{
    return QString::fromLocal8Bit(std::strerror(number));
}

QByteArray readLine(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readLine().trimmed() : QByteArray();
}
} // namespace

UhidPedal::UhidPedal()
{
    stillReports.setTimerType(Qt::PreciseTimer);
    stillReports.setSingleShot(true);
    stillReports.setInterval(keepAliveMs - wakeUpLateMs);
    QObject::connect(&stillReports, &QTimer::timeout, [this] { keepAlive(); });
}

UhidPedal::~UhidPedal()
{
    liveFd = -1;
    requests.reset();
    if (fd >= 0)
        ::close(fd); // the kernel removes the device
}

QByteArray UhidPedal::reportDescriptor()
{
    return QByteArray(reinterpret_cast<const char *>(descriptor), int(sizeof descriptor));
}

bool UhidPedal::fail(const QString &why)
{
    error = why;
    return false;
}

bool UhidPedal::open(const QString &uhidPath)
{
    if (!create(uhidPath) || !waitForStart() || !findNodes() || !passValuesAsTheyAre())
        return false;
    levelJoystickNode();
    std::memset(&atRest, 0, sizeof atRest);
    atRest.type = UHID_INPUT2;
    atRest.u.input2.size = reportSize;
    liveFd = fd;
    requests = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(requests.get(), &QSocketNotifier::activated, [this] { answerKernel(); });
    return write(0.0);
}

bool UhidPedal::create(const QString &uhidPath)
{
    const QByteArray path = uhidPath.toLocal8Bit();
    fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    // No node, or a node with no driver behind it: the module is not loaded.
    if (fd < 0 && (errno == ENOENT || errno == ENODEV || errno == ENXIO))
        return fail(QStringLiteral("%1 is missing: the uhid module is not loaded. Load it with "
                                   "\"sudo modprobe uhid\" (and at every start with "
                                   "\"echo uhid | sudo tee /etc/modules-load.d/uhid.conf\").")
                        .arg(uhidPath));
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        return fail(QStringLiteral("%1 may not be opened by this user (%2). Install the udev rule that comes "
                                   "with Tachyline, which lets the user at the computer's seat use it: \"sudo cp "
                                   "packaging/linux/60-tachyline-pedal.rules /etc/udev/rules.d/ && sudo udevadm "
                                   "control --reload && sudo udevadm trigger --sysname-match=uhid\".")
                        .arg(uhidPath, systemError(errno)));
    if (fd < 0)
        return fail(QStringLiteral("%1 cannot be opened: %2.").arg(uhidPath, systemError(errno)));
    struct stat node
    {
    };
    if (::fstat(fd, &node) != 0 || !S_ISCHR(node.st_mode))
        return fail(QStringLiteral("%1 is no device: the virtual pedal cannot be made through it.").arg(uhidPath));

    // The unique name finds our input device among all of them.
    uniq = "tachyline-pedal-" + QByteArray::number(qint64(::getpid()));
    uhid_event event;
    std::memset(&event, 0, sizeof event);
    event.type = UHID_CREATE2;
    std::strncpy(reinterpret_cast<char *>(event.u.create2.name), deviceName, sizeof event.u.create2.name - 1);
    std::strncpy(reinterpret_cast<char *>(event.u.create2.uniq), uniq.constData(), sizeof event.u.create2.uniq - 1);
    event.u.create2.rd_size = sizeof descriptor;
    event.u.create2.bus = BUS_VIRTUAL;
    event.u.create2.version = 1;
    std::memcpy(event.u.create2.rd_data, descriptor, sizeof descriptor);
    if (::write(fd, &event, sizeof event) != ssize_t(sizeof event))
        return fail(
            QStringLiteral("the virtual pedal cannot be made through %1: %2.").arg(uhidPath, systemError(errno)));
    return true;
}

// The kernel's HID driver has taken the device once it says start.
bool UhidPedal::waitForStart()
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < nodesWithinMs) {
        pollfd ready{ fd, POLLIN, 0 };
        if (::poll(&ready, 1, 10) > 0 && answerKernel() == UHID_START)
            return true;
    }
    return fail(QStringLiteral("the kernel never took the virtual pedal up (no HID driver: is hid-generic there?)."));
}

// Its input device, found by the unique name: the event node, and the js*
// node where the joystick interface is loaded. Readable by this user once
// udev has given access to it, as it does to the seated user's joysticks:
// until then no game could read it either.
bool UhidPedal::findNodes()
{
    QElapsedTimer waited;
    waited.start();
    int lastErrno = ENOENT;
    do {
        while (answerKernel() >= 0) { }
        const QDir inputs(QStringLiteral("/sys/class/input"));
        for (const QString &input : inputs.entryList({ QStringLiteral("input*") }, QDir::Dirs | QDir::System)) {
            if (readLine(inputs.filePath(input + QStringLiteral("/uniq"))) != uniq)
                continue;
            const QDir nodes(inputs.filePath(input));
            const QStringList events = nodes.entryList({ QStringLiteral("event*") }, QDir::Dirs | QDir::System);
            const QStringList sticks = nodes.entryList({ QStringLiteral("js*") }, QDir::Dirs | QDir::System);
            if (events.isEmpty())
                break;
            eventNode = QStringLiteral("/dev/input/") + events.first();
            joystickNode = sticks.isEmpty() ? QString() : QStringLiteral("/dev/input/") + sticks.first();
            const int probe = ::open(QFile::encodeName(eventNode).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (probe >= 0) {
                ::close(probe);
                return true;
            }
            lastErrno = errno;
        }
        ::usleep(10000);
    } while (waited.elapsed() < nodesWithinMs);
    if (eventNode.isEmpty())
        return fail(QStringLiteral("the virtual pedal was made, but the kernel gave it no input device within %1 s.")
                        .arg(nodesWithinMs / 1000));
    return fail(QStringLiteral("the virtual pedal was made as %1, but this user cannot read it (%2), so no game of "
                               "this user's could either. udev gives the user at the computer's seat access to "
                               "joysticks: is udev running, and is this the seated user?")
                    .arg(eventNode, systemError(lastErrno)));
}

// No fuzz and no flat on the input device: every value reaches the readers as
// it is (the kernel would hold back a change of less than the fuzz), and
// none of them applies a dead zone.
bool UhidPedal::passValuesAsTheyAre()
{
    const int node = ::open(QFile::encodeName(eventNode).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (node < 0)
        return fail(QStringLiteral("%1 cannot be read: %2.").arg(eventNode, systemError(errno)));
    bool done = true;
    for (const unsigned axis : { unsigned(ABS_X), unsigned(ABS_Y) }) {
        input_absinfo info{};
        done = done && ::ioctl(node, EVIOCGABS(axis), &info) == 0;
        info.fuzz = 0;
        info.flat = 0;
        done = done && ::ioctl(node, EVIOCSABS(axis), &info) == 0;
    }
    const int why = errno;
    ::close(node);
    if (!done)
        return fail(
            QStringLiteral("the axes of %1 cannot be set to pass every value: %2.").arg(eventNode, systemError(why)));
    return true;
}

// The joystick interface's calibration, set when the device appeared, keeps
// a dead band of the flat's width at the middle of every axis: made linear
// from end to end, as that calibration is for a device without a flat.
void UhidPedal::levelJoystickNode()
{
    if (joystickNode.isEmpty())
        return;
    const int node = ::open(QFile::encodeName(joystickNode).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (node < 0)
        return; // nobody else may read it either
    unsigned char axes = 0;
    js_corr correction[ABS_CNT]{};
    if (::ioctl(node, JSIOCGAXES, &axes) == 0 && ::ioctl(node, JSIOCGCORR, correction) == 0) {
        const int middle = axisMaximum / 2;
        for (int i = 0; i < axes && i < ABS_CNT; ++i) {
            correction[i].type = JS_CORR_BROKEN;
            correction[i].prec = 0;
            correction[i].coef[0] = middle;
            correction[i].coef[1] = middle;
            correction[i].coef[2] = (1 << 29) / (axisMaximum / 2);
            correction[i].coef[3] = (1 << 29) / (axisMaximum / 2);
        }
        ::ioctl(node, JSIOCSCORR, correction);
    }
    ::close(node);
}

bool UhidPedal::write(double throttle)
{
    if (fd < 0 || liveFd < 0)
        return fail(QStringLiteral("the virtual pedal is not there"));
    const int value = int(std::lround(std::clamp(throttle, 0.0, 1.0) * axisMaximum));
    // A release from a signal handler put the device at rest since: it no
    // longer has the last value, whatever this one is.
    if (releasedBehind.exchange(false))
        lastValue = -1;
    if (value == lastValue)
        return true; // the game has it already
    return send(value, still);
}

// The same again, Y moved by one step so that every reader hears it. After a
// release from a signal handler the device is at rest, and stays there until
// the loop decides otherwise: the held throttle never goes out again from here.
void UhidPedal::keepAlive()
{
    if (liveFd < 0 || lastValue < 0)
        return;
    if (releasedBehind.exchange(false)) {
        lastValue = 0;
        still = 0;
    }
    send(lastValue, still ^ 1);
}

bool UhidPedal::send(int throttleValue, int stillValue)
{
    uhid_event event;
    event.type = UHID_INPUT2;
    event.u.input2.size = reportSize;
    fillReport(event.u.input2.data, throttleValue, stillValue);
    if (::write(fd, &event, inputEventSize) != ssize_t(inputEventSize))
        return fail(QStringLiteral("the virtual pedal can no longer be written: %1.").arg(systemError(errno)));
    lastValue = throttleValue;
    still = stillValue;
    if (readers)
        stillReports.start();
    return true;
}

// A report asked for is the one the device has now; setting one is refused
// (it has none to set). Opened (by its first reader) and closed (by its
// last): the reports while still begin and end. The rest needs no answer.
// What the kernel said; -1 when it had nothing to say.
int UhidPedal::answerKernel()
{
    pollfd ready{ fd, POLLIN, 0 };
    if (::poll(&ready, 1, 0) <= 0)
        return -1;
    uhid_event event;
    if (::read(fd, &event, sizeof event) <= 0)
        return -1;
    uhid_event answer;
    std::memset(&answer, 0, sizeof answer);
    std::size_t size = 0;
    if (event.type == UHID_OPEN || event.type == UHID_CLOSE) {
        readers = event.type == UHID_OPEN;
        if (readers)
            stillReports.start();
        else
            stillReports.stop();
    } else if (event.type == UHID_GET_REPORT) {
        answer.type = UHID_GET_REPORT_REPLY;
        answer.u.get_report_reply.id = event.u.get_report.id;
        if (event.u.get_report.rtype == UHID_INPUT_REPORT && event.u.get_report.rnum == 0) {
            answer.u.get_report_reply.size = reportSize;
            const bool atRestSince = releasedBehind.load();
            fillReport(
                answer.u.get_report_reply.data, atRestSince ? 0 : std::max(lastValue, 0), atRestSince ? 0 : still);
        } else {
            answer.u.get_report_reply.err = EIO;
        }
        size = offsetof(uhid_event, u.get_report_reply.data) + answer.u.get_report_reply.size;
    } else if (event.type == UHID_SET_REPORT) {
        answer.type = UHID_SET_REPORT_REPLY;
        answer.u.set_report_reply.id = event.u.set_report.id;
        answer.u.set_report_reply.err = EIO;
        size = offsetof(uhid_event, u.set_report_reply) + sizeof answer.u.set_report_reply;
    }
    if (size > 0) {
        const ssize_t ignored = ::write(fd, &answer, size);
        (void)ignored; // the kernel gives up on its own
    }
    return int(event.type);
}

void UhidPedal::releaseNow()
{
    const int out = liveFd;
    if (out >= 0) {
        const ssize_t ignored = ::write(out, &atRest, inputEventSize);
        (void)ignored;
        releasedBehind = true;
    }
}
