#include "pedal/devicelist.h"
#include "pedal/evdevpedal.h"
#include "pedal/uinputpedal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

// The pedal program's devices on Linux: the virtual pedal made through
// uinput (where this machine lets a test open it) and read back as a game
// would; the refusals that say why and the way out; the driver's pedal and
// its axis by name; the device list.
class tst_PedalDevices : public QObject
{
    Q_OBJECT

private slots:
    void virtualPedalRefusals_data();
    void virtualPedalRefusals();
    void virtualPedalAsTheGameSeesIt();
    void axisByNameOrNumber_data();
    void axisByNameOrNumber();
    void driversPedalRefusals_data();
    void driversPedalRefusals();
    void listWithNothingToShow();
};

void tst_PedalDevices::virtualPedalRefusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("says");
    QTest::newRow("uinput missing: load the module") << "missing"
                                                     << "sudo modprobe uinput";
    QTest::newRow("no uinput device there") << "file"
                                            << "cannot be made through";
}

void tst_PedalDevices::virtualPedalRefusals()
{
    QFETCH(QString, what);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QString path = dir.filePath("uinput");
    if (what == "file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    UinputPedal pedal;
    QVERIFY(!pedal.open(path));
    QVERIFY2(pedal.errorString().contains(says), qPrintable(pedal.errorString()));
    QVERIFY(!pedal.write(0.5));
}

// Made, found among the input devices by its name with one axis, ABS_GAS,
// and read back by the same code that reads a driver's pedal.
void tst_PedalDevices::virtualPedalAsTheGameSeesIt()
{
    const int probe = ::open("/dev/uinput", O_RDWR | O_CLOEXEC);
    if (probe < 0)
        QSKIP("this machine has no /dev/uinput that a test may open: the virtual pedal is made only where it has");
    ::close(probe);
    UinputPedal pedal;
    QVERIFY2(pedal.open(), qPrintable(pedal.errorString()));
    const QString node = pedal.devicePath();
    QVERIFY2(node.startsWith("/dev/input/event"), qPrintable(node));
    const QList<DeviceList::Device> devices = DeviceList::read();
    const auto found = std::find_if(
        devices.cbegin(), devices.cend(), [&](const DeviceList::Device &device) { return device.path == node; });
    QVERIFY(found != devices.cend());
    QCOMPARE(found->name, QString::fromLatin1(UinputPedal::deviceName));
    QCOMPARE(found->axes.size(), 1);
    QCOMPARE(EvdevPedal::axisName(found->axes.first().code), QStringLiteral("ABS_GAS"));
    QCOMPARE(found->axes.first().maximum, UinputPedal::axisMaximum);

    EvdevPedal reader;
    QVERIFY2(reader.open(node, *EvdevPedal::axisCode("ABS_GAS"), false), qPrintable(reader.errorString()));
    QVERIFY(pedal.write(0.5));
    QTRY_VERIFY(std::fabs(reader.read().value_or(-1.0) - 0.5) < 0.001);
    QVERIFY(pedal.write(0.0));
    QTRY_COMPARE(reader.read().value_or(-1.0), 0.0);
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
