#include "consoleprocess.h"
#include "cruiseblockreader.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "trywait.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <memory>

// The Windows build as a driver gets it: tachyline.exe and tachyline-monitor.exe
// unpacked from the release zip and run under Wine, Tachyline in a terminal,
// against the stand-in simulator on the fixed ports. The block is read on the
// Windows side, by name, through the zip's monitor.
class tst_WindowsProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void drivingSession();
    void stopWhileEngaged();
    void withoutSimulator();
    void telemetryPortHeld();
    void telemetryPortExclusive();
    void monitorFollowsARestart();

private:
    QStringList wineEnvironment() const;
    bool startProgram();
    void engageAt22();
    void stopProgram();
    void startMonitor();
    QByteArray blockBytes();
    CruiseBlockReader::Reading block() { return CruiseBlockReader::decode(blockBytes()); }
    void telemetry(float speed, float brake = 0);
    QString status() const { return standin->screen().value(1).text; }
    QByteArray lastSent() const { return standin->packets().isEmpty() ? QByteArray() : standin->packets().last(); }

    QTemporaryDir unpacked;
    QTemporaryDir winePrefix;
    QString folder; // the zip's one folder, unpacked
    QString wine;
    std::unique_ptr<ConsoleProcess> program;
    QProcess monitor;
    QByteArray monitorOutput;
    std::unique_ptr<StandinInSim> standin;
    std::unique_ptr<StandinOutGauge> outgauge;
};

// Wine takes a while for everything: starting a program, setting up a prefix.
static constexpr int wineTimeout = 60000;

QStringList tst_WindowsProgram::wineEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the DLLs beside the programs: the zip must hold all they need.
    env.remove("WINEPATH");
    env.insert("WINEPREFIX", winePrefix.path());
    env.insert("WINEDEBUG", "-all");
    env.insert("WINEDLLOVERRIDES", "mscoree,mshtml=");
    env.remove("DISPLAY");
    return env.toStringList();
}

void tst_WindowsProgram::initTestCase()
{
    // Named explicitly, the zip must be there; the default one may not be built yet.
    const QString zip = qEnvironmentVariable("TACHYLINE_WINDOWS_ZIP", TACHYLINE_WINDOWS_ZIP);
    if (!QFile::exists(zip)) {
        if (qEnvironmentVariableIsSet("TACHYLINE_WINDOWS_ZIP"))
            QFAIL(qPrintable("No Windows release zip at " + zip));
        QSKIP(qPrintable("No Windows release zip at " + zip + ": scripts/windows builds it"));
    }
    wine = QStandardPaths::findExecutable("wine64");
    if (wine.isEmpty())
        wine = QStandardPaths::findExecutable("wine64", { "/usr/lib/wine" });
    QVERIFY2(!wine.isEmpty(), "Wine is not installed (Debian: wine64)");

    QVERIFY(unpacked.isValid() && winePrefix.isValid());
    QProcess unzip;
    unzip.start("unzip", { "-q", zip, "-d", unpacked.path() });
    QVERIFY2(unzip.waitForFinished(60000) && unzip.exitCode() == 0, unzip.readAllStandardError().constData());
    const QStringList folders = QDir(unpacked.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    folder = QDir(unpacked.path()).filePath(folders.first());
    QVERIFY(QFile::exists(folder + "/tachyline.exe"));
    QVERIFY(QFile::exists(folder + "/tachyline-monitor.exe"));

    QProcess boot;
    boot.setEnvironment(wineEnvironment());
    boot.start(wine, { "wineboot", "--init" });
    QVERIFY2(boot.waitForFinished(3 * wineTimeout) && boot.exitCode() == 0, "wineboot failed");
}

void tst_WindowsProgram::cleanupTestCase()
{
    if (winePrefix.isValid() && QFileInfo(wine).exists()) {
        QProcess server;
        server.setEnvironment(wineEnvironment());
        server.start(QFileInfo(wine).dir().filePath("wineserver"), { "-k" });
        server.waitForFinished(wineTimeout);
    }
}

void tst_WindowsProgram::init()
{
    monitorOutput.clear();
    standin = std::make_unique<StandinInSim>();
    outgauge = std::make_unique<StandinOutGauge>(QHostAddress::LocalHost, 30000);
}

void tst_WindowsProgram::cleanup()
{
    program.reset();
    if (monitor.state() != QProcess::NotRunning) {
        monitor.kill();
        monitor.waitForFinished();
    }
    standin.reset();
    outgauge.reset();
}

bool tst_WindowsProgram::startProgram()
{
    program = std::make_unique<ConsoleProcess>();
    return program->start(wine, { folder + "/tachyline.exe" }, wineEnvironment());
}

void tst_WindowsProgram::stopProgram()
{
    program->interrupt();
    QVERIFY2(program->waitForFinished(wineTimeout), program->lines().constData());
    QCOMPARE(program->exitCode(), 0);
    QVERIFY2(program->lines().endsWith("OgComm disposed\n"), program->lines().constData());
}

void tst_WindowsProgram::startMonitor()
{
    monitor.setEnvironment(wineEnvironment());
    monitor.start(wine, { folder + "/tachyline-monitor.exe", "--bytes" });
    QVERIFY(monitor.waitForStarted());
}

QByteArray tst_WindowsProgram::blockBytes()
{
    monitorOutput += monitor.readAllStandardOutput();
    const int at = monitorOutput.lastIndexOf("bytes ");
    if (at < 0)
        return QByteArray();
    const int end = monitorOutput.indexOf('\n', at);
    return QByteArray::fromHex(monitorOutput.mid(at + 6, end - at - 6).trimmed());
}

void tst_WindowsProgram::telemetry(float speed, float brake)
{
    StandinOutGauge::Car car;
    car.speed = speed;
    car.brake = brake;
    QVERIFY(outgauge->send(car));
}

static QByteArray buttonBytes(
    quint8 clickId, quint8 style, quint8 left, quint8 top, quint8 width, const QByteArray &text)
{
    const int field = (text.size() / 4 + 1) * 4;
    return char(12 + field) + QByteArray::fromHex("2d0100") + char(clickId) + char(0) + char(style) + char(0)
        + char(left) + char(top) + char(width) + char(10) + text + QByteArray(field - text.size(), '\0');
}

void tst_WindowsProgram::drivingSession()
{
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    startMonitor();
    QVERIFY(startProgram());
    QVERIFY2(program->waitForOutput("InSim connected.\n", wineTimeout), program->lines().constData());
    TRY_VERIFY(standin->initReceived());
    const QByteArray init = QByteArray::fromHex("2c01000000000400") + QByteArray(20, '\0') + QByteArray("Tachyline")
        + QByteArray(7, '\0');
    QCOMPARE(standin->initPacket().toHex(), init.toHex());
    TRY_COMPARE_WITH_TIMEOUT(blockBytes(), QByteArray(12, '\0'), wineTimeout);

    standin->sendState(true, 0, 0);
    TRY_COMPARE_WITH_TIMEOUT(standin->packets().size(), 3, wineTimeout);
    QCOMPARE(standin->packets().at(0).toHex(), buttonBytes(1, 25, 20, 20, 40, "Cruise: off").toHex());
    QCOMPARE(standin->packets().at(1).toHex(), buttonBytes(2, 26, 20, 32, 19, "Resume/Accel").toHex());
    QCOMPARE(standin->packets().at(2).toHex(), buttonBytes(3, 26, 41, 32, 19, "Set/Coast").toHex());

    telemetry(22.0f);
    // As the game sends it while driven: a second without it would drop the cruise.
    outgauge->stream(20);
    TRY_COMPARE_WITH_TIMEOUT(block().currentSpeed, 22.0f, wineTimeout);

    standin->sendClick(3, 1); // Set
    TRY_COMPARE_WITH_TIMEOUT(status(), QString("Cruise: Hold 79 km/h"), wineTimeout);
    QCOMPARE(lastSent().toHex(), buttonBytes(1, 25, 20, 20, 40, "Cruise: Hold 79 km/h").toHex());
    TRY_COMPARE_WITH_TIMEOUT(block().engaged, 1, wineTimeout);
    QCOMPARE(block().targetSpeed, 22.0f);

    // The brake drops the cruise, in the block at once; that datagram's speed is
    // not stored (it is the last one: sent again, it would be).
    outgauge->stopStreaming();
    telemetry(21.0f, 0.7f);
    TRY_COMPARE_WITH_TIMEOUT(status(), QString("Cruise: off"), wineTimeout);
    QCOMPARE(lastSent().toHex(), buttonBytes(1, 25, 20, 20, 40, "Cruise: off").toHex());
    TRY_COMPARE_WITH_TIMEOUT(block().engaged, 0, wineTimeout);
    QCOMPARE(block().currentSpeed, 22.0f);
    QCOMPARE(block().targetSpeed, 22.0f); // kept for Resume

    // Leaving the game clears the panel and forgets the held speed.
    standin->sendState(false, 0, 0);
    TRY_COMPARE_WITH_TIMEOUT(standin->clearRequests(), 1, wineTimeout);
    QCOMPARE(lastSent().toHex(), QByteArray("082a000100000000"));
    TRY_COMPARE_WITH_TIMEOUT(block().targetSpeed, 0.0f, wineTimeout);
    QCOMPARE(blockBytes().mid(8).toHex(), QByteArray("00000000"));

    stopProgram();
    QCOMPARE(program->lines(), QByteArray("Waiting for InSim...\nInSim connected.\nOgComm disposed\n"));
    TRY_VERIFY_WITH_TIMEOUT(standin->closeRequested(), wineTimeout);
    QCOMPARE(standin->rawBytes().right(4).toHex(), QByteArray("04030002"));
}

// Connected, in the game, driving at 22 m/s with telemetry flowing; Set.
void tst_WindowsProgram::engageAt22()
{
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    startMonitor();
    QVERIFY(startProgram());
    QVERIFY2(program->waitForOutput("InSim connected.\n", wineTimeout), program->lines().constData());
    standin->sendState(true, 0, 0);
    TRY_COMPARE_WITH_TIMEOUT(standin->screen().size(), 3, wineTimeout);
    telemetry(22.0f);
    outgauge->stream(20);
    TRY_COMPARE_WITH_TIMEOUT(block().currentSpeed, 22.0f, wineTimeout);
    standin->sendClick(3, 1);
    TRY_COMPARE_WITH_TIMEOUT(block().engaged, 1, wineTimeout);
}

// Ctrl+C while the companion holds the speed: the block, as read on the Windows
// side after Tachyline has gone, says off; the speeds stay.
void tst_WindowsProgram::stopWhileEngaged()
{
    engageAt22();
    if (QTest::currentTestFailed())
        return;
    stopProgram();
    // The monitor keeps the mapping, and with it the block, after Tachyline has gone.
    TRY_COMPARE_WITH_TIMEOUT(blockBytes().toHex(),
        QByteArray("0000b041"
                   "0000b041"
                   "00000000"),
        wineTimeout);
}

void tst_WindowsProgram::withoutSimulator()
{
    startMonitor();
    QVERIFY(startProgram());
    const QByteArray failed("Waiting for InSim...\nCannot connect to InSim: \"Connection refused\"\n");
    QVERIFY2(program->waitForOutput(failed, wineTimeout), program->lines().constData());
    QCOMPARE(program->lines(), failed);

    // The telemetry still reaches the block once the receiver is bound.
    TRY_VERIFY_WITH_TIMEOUT((telemetry(12.5f), block().currentSpeed == 12.5f), wineTimeout);
    QCOMPARE(block().engaged, 0);
    stopProgram();
}

void tst_WindowsProgram::telemetryPortHeld()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 30000, QAbstractSocket::DontShareAddress));
    QVERIFY(standin->listen(QHostAddress::LocalHost, 29999));
    startMonitor();
    QVERIFY(startProgram());
    QVERIFY2(program->waitForOutput("InSim connected.\n", wineTimeout), program->lines().constData());
    QVERIFY2(program->waitForOutput("Cannot receive telemetry on 127.0.0.1:30000: ", wineTimeout),
        program->lines().constData());

    // InSim works without telemetry...
    standin->sendState(true, 0, 0);
    TRY_COMPARE_WITH_TIMEOUT(standin->screen().size(), 3, wineTimeout);
    standin->sendClick(1, 2);
    VERIFY_ROUND_TRIP_WITH_TIMEOUT(*standin, wineTimeout);
    QCOMPARE(standin->buttonOrder(), (QList<quint8>{ 1, 2, 3, 1 }));

    // ...and the datagrams go to the socket that holds the port.
    telemetry(12.5f);
    TRY_VERIFY(holder.hasPendingDatagrams());
    VERIFY_ROUND_TRIP_WITH_TIMEOUT(*standin, wineTimeout);
    QCOMPARE(block().currentSpeed, 0.0f);
    stopProgram();
}

// A second Windows program binding the telemetry port beside Tachyline (here a
// second tachyline.exe, as a driver might start by mistake) gets no share of it,
// and says so; the first goes on receiving every datagram.
void tst_WindowsProgram::telemetryPortExclusive()
{
    startMonitor();
    QVERIFY(startProgram());
    QVERIFY2(program->waitForOutput("Cannot connect to InSim:", wineTimeout), program->lines().constData());
    TRY_VERIFY_WITH_TIMEOUT((telemetry(12.5f), block().currentSpeed == 12.5f), wineTimeout);

    ConsoleProcess second;
    QVERIFY(second.start(wine, { folder + "/tachyline.exe" }, wineEnvironment()));
    QVERIFY2(
        second.waitForOutput("Cannot receive telemetry on 127.0.0.1:30000: ", wineTimeout), second.lines().constData());
    // The second one also opens the block and writes its own (zero) state into it.
    TRY_VERIFY_WITH_TIMEOUT((telemetry(13.5f), block().currentSpeed == 13.5f), wineTimeout);
    second.interrupt();
    QVERIFY2(second.waitForFinished(wineTimeout), second.lines().constData());
    QCOMPARE(second.exitCode(), 0);
    TRY_VERIFY_WITH_TIMEOUT((telemetry(14.5f), block().currentSpeed == 14.5f), wineTimeout);
    stopProgram();
    QVERIFY2(!program->lines().contains("Cannot receive telemetry"), program->lines().constData());
}

// A reader that keeps its handle keeps the block's name alive: Tachyline,
// stopped and started again, writes into the block the monitor watches, not
// into a new one beside an orphaned copy.
void tst_WindowsProgram::monitorFollowsARestart()
{
    startMonitor();
    QVERIFY(startProgram());
    QVERIFY2(program->waitForOutput("Cannot connect to InSim:", wineTimeout), program->lines().constData());
    TRY_VERIFY_WITH_TIMEOUT((telemetry(12.5f), block().currentSpeed == 12.5f), wineTimeout);
    stopProgram();

    QVERIFY(startProgram());
    QVERIFY2(program->waitForOutput("Cannot connect to InSim:", wineTimeout), program->lines().constData());
    TRY_VERIFY_WITH_TIMEOUT((telemetry(13.5f), block().currentSpeed == 13.5f), wineTimeout);
    stopProgram();
}

QTEST_GUILESS_MAIN(tst_WindowsProgram)
#include "tst_windowsprogram.moc"
