// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/sharedcruiseblock.h"
#include "consoleprocess.h"
#include "ownfolders.h"
#include "process/namedsharedmemory.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <memory>

// The built tachyline-pedal, in a dry run against a block of a test name that
// this test keeps engaged with a moving beat, the way out of every row taken
// while it carries the cruise's throttle: its log must show the driver's own
// throttle (0, without a pedal) from the next tick on, and a stop request
// must end it with code 0.
class tst_PedalProgram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void letsGo_data();
    void letsGo();
    void refusesABadValue_data();
    void refusesABadValue();

private:
    void makeBlock();
    QList<QByteArray> logLines() const;
    // The last column of each tick's line from this one on.
    QList<double> carriedFrom(int line) const;

    std::string name;
    unsigned char *view = nullptr;
    QTimer beat;
    bool beating = true;
    std::unique_ptr<QTemporaryDir> dir;
    OwnFolders folders;
};

void tst_PedalProgram::makeBlock()
{
    NamedSharedMemory block(name, cruiseBlockSize);
    QVERIFY(block.createOrOpen());
    view = static_cast<unsigned char *>(block.map());
    QVERIFY(view);
    // Below the target, so that the cruise's throttle is open.
    const float speed = 20.0f;
    const float target = 22.0f;
    std::memcpy(view, &speed, 4);
    std::memcpy(view + 4, &target, 4);
    view[8] = 1;
}

void tst_PedalProgram::init()
{
    name = "tachyline-pedal-program-" + std::to_string(QCoreApplication::applicationPid());
    makeBlock();
    beating = true;
    connect(&beat, &QTimer::timeout, this, [this] {
        if (beating)
            ++view[10];
    });
    beat.start(10);
    dir = std::make_unique<QTemporaryDir>();
}

void tst_PedalProgram::cleanup()
{
    beat.stop();
    beat.disconnect();
    NamedSharedMemory::remove(name);
}

QList<QByteArray> tst_PedalProgram::logLines() const
{
    QFile file(dir->filePath("ticks.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QList<double> tst_PedalProgram::carriedFrom(int line) const
{
    const QList<QByteArray> lines = logLines();
    QList<double> carried;
    for (int i = std::max(1, line); i < lines.size(); ++i)
        carried << lines.at(i).split(',').last().toDouble();
    return carried;
}

void tst_PedalProgram::letsGo_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("says");
    QTest::newRow("cruise switched off") << "off"
                                         << "Cruise let go: Tachyline switched it off.";
    QTest::newRow("the beat standing still") << "beat"
                                             << "Cruise let go: the block's beat stands still";
    QTest::newRow("the block removed") << "removed"
                                       << "Cruise let go: the cruise block is gone.";
    QTest::newRow("the block removed and made again") << "replaced"
                                                      << "Cruise let go: the cruise block is gone.";
    QTest::newRow("Ctrl+C") << "ctrl+c"
                            << "Cruise let go: the pedal program stops.";
    QTest::newRow("SIGTERM") << "term"
                             << "Cruise let go: the pedal program stops.";
    QTest::newRow("SIGHUP") << "hup"
                            << "Cruise let go: the pedal program stops.";
    QTest::newRow("the terminal closed") << "hang up"
                                         << "Cruise let go: the pedal program stops.";
}

void tst_PedalProgram::letsGo()
{
    QFETCH(QString, way);
    QFETCH(QString, says);

    ConsoleProcess pedal;
    QVERIFY(pedal.start(QStringLiteral(TACHYLINE_PEDAL),
        { "--dry-run", "--block", QString::fromStdString(name), "--log", dir->filePath("ticks.csv") },
        folders.environment().toStringList()));
    QVERIFY(pedal.waitForOutput("Cruise taken up", 10000));
    QTRY_VERIFY(!carriedFrom(1).isEmpty() && carriedFrom(1).last() > 0.05);
    const int before = int(logLines().size());

    if (way == "off") {
        view[8] = 0;
    } else if (way == "beat") {
        beating = false;
    } else if (way == "removed" || way == "replaced") {
        NamedSharedMemory::remove(name);
        if (way == "replaced") {
            makeBlock(); // as a Tachyline started again makes it: off
            view[8] = 0;
        }
    } else if (way == "ctrl+c") {
        pedal.interrupt();
    } else if (way == "term" || way == "hup") {
        ::kill(pedal.processId(), way == "term" ? SIGTERM : SIGHUP);
    } else {
        pedal.hangUp();
    }

    const bool stops = way == "ctrl+c" || way == "term" || way == "hup" || way == "hang up";
    if (stops) {
        QVERIFY(pedal.waitForFinished(10000));
        QCOMPARE(pedal.exitCode(), 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(carriedFrom(before).size() > 60, 5000);
    }
    // A tick may have been under way as it happened: from the next one on, nothing is carried.
    const QList<double> after = carriedFrom(before);
    QVERIFY(!after.isEmpty());
    const int stillCarrying = int(std::count_if(after.cbegin(), after.cend(), [](double c) { return c > 0.0; }));
    const int allowed = way == "beat" ? 50 + 1 : 1; // half a second of ticks, and the one under way
    QVERIFY2(stillCarrying <= allowed, qPrintable(QStringLiteral("%1 ticks still carried").arg(stillCarrying)));
    QCOMPARE(after.last(), 0.0);
    if (way != "hang up")
        QVERIFY2(pedal.waitForOutput(says.toUtf8(), 5000), pedal.lines().constData());
    if (!stops) {
        pedal.interrupt();
        QVERIFY(pedal.waitForFinished(10000));
        QCOMPARE(pedal.exitCode(), 0);
    }
}

void tst_PedalProgram::refusesABadValue_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("why");
    QTest::newRow("no such axis") << QStringList{ "--pedal-axis", "ABS_NOTHING" }
                                  << "--pedal-axis: \"ABS_NOTHING\" is not an axis";
    // Checked as the pedal is, before the virtual pedal exists: the device of a binding must be there.
    QTest::newRow("a button's device that is not there")
        << QStringList{ "--dry-run", "--off-button", "/dev/input/by-id/no-such-wheel:BTN_TRIGGER" }
        << "tachyline-pedal: your buttons: /dev/input/by-id/no-such-wheel cannot be read: No such file or directory";
    QTest::newRow("a device that is none") << QStringList{ "--dry-run", "--set-button", "/dev/null:BTN_TRIGGER" }
                                           << "tachyline-pedal: your buttons: /dev/null is no input device";
}

// A bad value is refused before anything starts: code 2, and the reason.
void tst_PedalProgram::refusesABadValue()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, why);
    QProcess pedal;
    pedal.setProcessEnvironment(folders.environment());
    pedal.start(QStringLiteral(TACHYLINE_PEDAL), arguments);
    QVERIFY(pedal.waitForFinished(10000));
    QCOMPARE(pedal.exitCode(), 2);
    const QString said = QString::fromLocal8Bit(pedal.readAllStandardError());
    QVERIFY2(said.contains(why), qPrintable(said));
    QVERIFY(pedal.readAllStandardOutput().isEmpty());
}

QTEST_GUILESS_MAIN(tst_PedalProgram)
#include "tst_pedalprogram.moc"
