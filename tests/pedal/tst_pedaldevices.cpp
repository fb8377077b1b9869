// SPDX-License-Identifier: GPL-3.0-or-later
#include "pedal/devicelist.h"
#include "pedal/evdevpedal.h"
#include "pedal/uhidpedal.h"

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

// The pedal program's devices on Linux: the virtual pedal made through uhid
// (where this machine lets a test open it: the test command's virtual
// machine) and read back as a game would; the refusals that say why and the
// way out; the driver's pedal and its axis by name; the device list.
class tst_PedalDevices : public QObject
{
    Q_OBJECT

private slots:
    void virtualPedalRefusals_data();
    void virtualPedalRefusals();
    void virtualPedalAsTheGameSeesIt();
    void everyValueReachesTheGame_data();
    void everyValueReachesTheGame();
    void keepsReportingWhileStill();
    void axisByNameOrNumber_data();
    void axisByNameOrNumber();
    void driversPedalRefusals_data();
    void driversPedalRefusals();
    void listWithNothingToShow();

private:
    // Skips, saying so, where there is no uhid to make the pedal with.
    bool uhidHere();
};

void tst_PedalDevices::virtualPedalRefusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("says");
    QTest::newRow("uhid missing: load the module") << "missing"
                                                   << "sudo modprobe uhid";
    QTest::newRow("a file, no device") << "file"
                                       << "is no device";
}

void tst_PedalDevices::virtualPedalRefusals()
{
    QFETCH(QString, what);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QString path = dir.filePath("uhid");
    if (what == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    UhidPedal pedal;
    QVERIFY(!pedal.open(path));
    QVERIFY2(pedal.errorString().contains(says), qPrintable(pedal.errorString()));
    QVERIFY(!pedal.write(0.5));
}

bool tst_PedalDevices::uhidHere()
{
    const int probe = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
    if (probe < 0) {
        QTest::qSkip("this machine has no /dev/uhid that a test may open: the virtual pedal's device rows run in "
                     "the test command's virtual machine",
            __FILE__, __LINE__);
        return false;
    }
    ::close(probe);
    return true;
}

// Made, found among the input devices by its name with two axes, X and Y,
// and read back by the same code that reads a driver's pedal.
void tst_PedalDevices::virtualPedalAsTheGameSeesIt()
{
    if (!uhidHere())
        return;
    UhidPedal pedal;
    QVERIFY2(pedal.open(), qPrintable(pedal.errorString()));
    const QString node = pedal.devicePath();
    QVERIFY2(node.startsWith("/dev/input/event"), qPrintable(node));
    const QList<DeviceList::Device> devices = DeviceList::read();
    const auto found = std::find_if(
        devices.cbegin(), devices.cend(), [&](const DeviceList::Device &device) { return device.path == node; });
    QVERIFY(found != devices.cend());
    QCOMPARE(found->name, QString::fromLatin1(UhidPedal::deviceName));
    QCOMPARE(found->axes.size(), 2);
    QCOMPARE(EvdevPedal::axisName(found->axes.at(0).code), QStringLiteral("ABS_X"));
    QCOMPARE(EvdevPedal::axisName(found->axes.at(1).code), QStringLiteral("ABS_Y"));
    QCOMPARE(found->axes.first().maximum, UhidPedal::axisMaximum);

    EvdevPedal reader;
    QVERIFY2(reader.open(node, *EvdevPedal::axisCode("ABS_X"), false), qPrintable(reader.errorString()));
    QVERIFY(pedal.write(0.5));
    QTRY_VERIFY(std::fabs(reader.read().value_or(-1.0) - 0.5) < 0.001);
    QVERIFY(pedal.write(0.0));
    QTRY_COMPARE(reader.read().value_or(-1.0), 0.0);
}

// The kernel holds back a change smaller than an axis's fuzz, and HID gives
// a joystick's axes one: a let-go from a little throttle would stay there.
// And after a release from a signal handler (every signal the program
// handles, SIGCONT among them), the same value must go out again.
void tst_PedalDevices::everyValueReachesTheGame_data()
{
    QTest::addColumn<QList<double>>("written");
    QTest::addColumn<bool>("releasedBeforeTheLast");
    QTest::newRow("a little throttle, then none") << QList<double>{ 0.001, 0.0 } << false;
    QTest::newRow("up by a step in 65,536") << QList<double>{ 0.3, 0.3 + 1.0 / 65535 } << false;
    QTest::newRow("full throttle again after a release") << QList<double>{ 1.0, 1.0 } << true;
    QTest::newRow("half, released, half again") << QList<double>{ 0.5, 0.5 } << true;
}

void tst_PedalDevices::everyValueReachesTheGame()
{
    QFETCH(QList<double>, written);
    QFETCH(bool, releasedBeforeTheLast);
    if (!uhidHere())
        return;
    UhidPedal pedal;
    QVERIFY2(pedal.open(), qPrintable(pedal.errorString()));
    EvdevPedal reader;
    QVERIFY2(reader.open(pedal.devicePath(), *EvdevPedal::axisCode("ABS_X"), false), qPrintable(reader.errorString()));
    for (int i = 0; i < written.size(); ++i) {
        if (i == written.size() - 1 && releasedBeforeTheLast) {
            UhidPedal::releaseNow();
            QTRY_COMPARE(reader.read().value_or(-1.0), 0.0);
        }
        QVERIFY(pedal.write(written.at(i)));
        const double expected = std::round(written.at(i) * 65535) / 65535;
        QTRY_VERIFY2(std::fabs(reader.read().value_or(-1.0) - expected) < 0.5 / 65535,
            qPrintable(
                QStringLiteral("wrote %1, the game reads %2").arg(written.at(i)).arg(reader.read().value_or(-1.0))));
    }
}

// Still, while a reader has it open, it reports again every keepAliveMs
// from its last report (Y moves by one step, X stays); after a release from
// a signal handler those reports carry the rest, never the throttle held
// before it. The reader gone, the reports end.
void tst_PedalDevices::keepsReportingWhileStill()
{
    if (!uhidHere())
        return;
    UhidPedal pedal;
    QVERIFY2(pedal.open(), qPrintable(pedal.errorString()));
    QVERIFY(!pedal.beingRead());
    const QByteArray node = QFile::encodeName(pedal.devicePath());
    const int fd = ::open(node.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(fd >= 0);
    libevdev *device = nullptr;
    QCOMPARE(libevdev_new_from_fd(fd, &device), 0);
    QTRY_VERIFY(pedal.beingRead());
    // The kernel's time of every report that came since the last look, and
    // every value X took in them.
    QList<qint64> reportsUs;
    QList<int> xValues;
    const auto look = [&] {
        input_event event;
        while (libevdev_next_event(device, LIBEVDEV_READ_FLAG_NORMAL, &event) == LIBEVDEV_READ_STATUS_SUCCESS) {
            if (event.type == EV_ABS && event.code == ABS_X)
                xValues.append(event.value);
            if (event.type == EV_SYN && event.code == SYN_REPORT)
                reportsUs.append(qint64(event.input_event_sec) * 1000000 + event.input_event_usec);
        }
    };
    // Read as the reports come, by the event loop alone: a wait of the test's
    // that sleeps between looks would hold the device's own timer back.
    const int stillMs = 2000;
    QSocketNotifier reports(fd, QSocketNotifier::Read);
    QObject::connect(&reports, &QSocketNotifier::activated, [&] { look(); });
    QEventLoop still;
    QTimer::singleShot(stillMs, &still, &QEventLoop::quit);
    still.exec();
    reports.setEnabled(false);
    QList<double> betweenMs;
    for (int i = 1; i < reportsUs.size(); ++i)
        betweenMs.append(double(reportsUs.at(i) - reportsUs.at(i - 1)) / 1000.0);
    std::sort(betweenMs.begin(), betweenMs.end());
    QVERIFY2(betweenMs.size() > 10, qPrintable(QString::number(reportsUs.size())));
    qInfo().noquote() << QStringLiteral(
        "still, with a reader: %1 reports in %2 s, between reports p50 %3 ms, p95 %4 ms")
                             .arg(reportsUs.size())
                             .arg(stillMs / 1000)
                             .arg(betweenMs.at(betweenMs.size() / 2), 0, 'f', 1)
                             .arg(betweenMs.at(betweenMs.size() * 95 / 100), 0, 'f', 1);
    // At the pace asked for, give or take the machine: at half of it the
    // reports would come every other time they should.
    QVERIFY2(
        reportsUs.size() >= stillMs / UhidPedal::keepAliveMs * 2 / 3, qPrintable(QString::number(reportsUs.size())));
    QVERIFY(std::all_of(xValues.cbegin(), xValues.cend(), [](int x) { return x == 0; }));
    QCOMPARE(libevdev_get_event_value(device, EV_ABS, ABS_X), 0);

    QVERIFY(pedal.write(0.6));
    const auto xNow = [&] {
        look();
        return libevdev_get_event_value(device, EV_ABS, ABS_X);
    };
    QTRY_VERIFY(xNow() > 0);
    UhidPedal::releaseNow();
    xValues.clear();
    QTest::qWait(10 * UhidPedal::keepAliveMs);
    look();
    QVERIFY(!xValues.isEmpty());
    QCOMPARE(xValues.last(), 0);
    QVERIFY2(std::all_of(xValues.cbegin(), xValues.cend(), [](int x) { return x == 0; }),
        "the held throttle went out again after a release from a signal handler");

    libevdev_free(device);
    ::close(fd);
    QTRY_VERIFY(!pedal.beingRead());
}

void tst_PedalDevices::axisByNameOrNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code"); // -1: not an axis
    QTest::newRow("ABS_Y") << "ABS_Y" << 1;
    QTest::newRow("abs_gas, in small letters") << "abs_gas" << 9;
    QTest::newRow("a number") << "9" << 9;
    QTest::newRow("the highest") << "63" << 63;
    QTest::newRow("beyond the axes") << "64" << -1;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("a key's name") << "BTN_TRIGGER" << -1;
    QTest::newRow("nothing") << "" << -1;
}

void tst_PedalDevices::axisByNameOrNumber()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QCOMPARE(EvdevPedal::axisCode(text).value_or(-1), code);
    if (code >= 0 && !text.at(0).isDigit())
        QCOMPARE(EvdevPedal::axisName(code), text.toUpper());
}

void tst_PedalDevices::driversPedalRefusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("says");
    QTest::newRow("no such device") << "missing"
                                    << "cannot be read: No such file or directory";
    QTest::newRow("a file, no device") << "file"
                                       << "is no input device";
}

void tst_PedalDevices::driversPedalRefusals()
{
    QFETCH(QString, what);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString path = dir.filePath("event99");
    if (what == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a pedal");
    }
    EvdevPedal pedal;
    QVERIFY(!pedal.open(path, 1, false));
    QVERIFY2(pedal.errorString().contains(says), qPrintable(pedal.errorString()));
    QVERIFY(!pedal.read().has_value());
}

void tst_PedalDevices::listWithNothingToShow()
{
    QTemporaryDir dir;
    const QList<DeviceList::Device> devices = DeviceList::read(dir.path(), dir.path());
    QVERIFY(devices.isEmpty());
    QString text;
    QTextStream out(&text);
    DeviceList::print(devices, out);
    QVERIFY(text.startsWith("No input devices with axes"));
}

QTEST_GUILESS_MAIN(tst_PedalDevices)
#include "tst_pedaldevices.moc"
