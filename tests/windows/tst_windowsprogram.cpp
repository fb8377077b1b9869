// SPDX-License-Identifier: GPL-3.0-or-later
#include "comm/simulatorendpoints.h"
#include "consoleprocess.h"
#include "drivingsession.h"
#include "programfixture.h"
#include "standininsim.h"
#include "standinoutgauge.h"
#include "trywait.h"
#include "windowsprogram.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The Windows build as a driver gets it: tachyline.exe and tachyline-monitor.exe
// unpacked from the release zip and run under Wine, Tachyline in a terminal,
// against the stand-in simulator on the fixed ports. The driving sessions are
// the native program's (DrivingSession); the rest is Windows' own.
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
    void killedOutright();
    void secondInstance();
    void settingsBesideTheProgram();
    void monitorFollowsARestart();
    void commandsThroughThePipe();

private:
    std::unique_ptr<WindowsProgram> newProgram() const;
    CruiseBlockReader::Reading block() { return CruiseBlockReader::decode(program->readBlock()); }
    void telemetry(float speed) { fixture.telemetry(speed); }
    void startWithTelemetry(float speed);

    QTemporaryDir unpacked;
    QTemporaryDir winePrefix;
    QString folder; // the zip's one folder, unpacked
    std::unique_ptr<WindowsProgram> program;
    ProgramFixture fixture;
};

void tst_WindowsProgram::initTestCase()
{
    // Named explicitly, the zip must be there; the default one may not be built yet.
    const QString zip = qEnvironmentVariable("TACHYLINE_WINDOWS_ZIP", TACHYLINE_WINDOWS_ZIP);
    if (!QFile::exists(zip)) {
        if (qEnvironmentVariableIsSet("TACHYLINE_WINDOWS_ZIP"))
            QFAIL(qPrintable("No Windows release zip at " + zip));
        QSKIP(qPrintable("No Windows release zip at " + zip + ": scripts/windows builds it"));
    }

    QVERIFY(unpacked.isValid() && winePrefix.isValid());
    QString why;
    folder = WindowsProgram::unpack(zip, unpacked.path(), &why);
    QVERIFY2(!folder.isEmpty(), qPrintable(why));
    QVERIFY(QFile::exists(folder + "/tachyline.exe"));
    QVERIFY(QFile::exists(folder + "/tachyline-monitor.exe"));
    QVERIFY2(WindowsProgram::setUpPrefix(TACHYLINE_WINE_RUN, TACHYLINE_WINE, winePrefix.path()),
        "cannot set up a Wine prefix");
}

void tst_WindowsProgram::cleanupTestCase()
{
    if (winePrefix.isValid())
        WindowsProgram::stopPrefix(TACHYLINE_WINE_RUN, TACHYLINE_WINE, winePrefix.path());
}

std::unique_ptr<WindowsProgram> tst_WindowsProgram::newProgram() const
{
    return std::make_unique<WindowsProgram>(TACHYLINE_WINE_RUN, TACHYLINE_WINE, winePrefix.path(), folder);
}

void tst_WindowsProgram::init()
{
    program = newProgram();
    fixture.setUp(*program);
}

void tst_WindowsProgram::cleanup()
{
    program.reset();
    fixture.tearDown();
}

// Started with no simulator to connect to, telemetry at the given speed
// flowing and in the block.
// tachyline.exe --send through the command pipe: none there, a refusal, a
// command carried out; each with its exit code and the screen's words.
void tst_WindowsProgram::commandsThroughThePipe()
{
    QByteArray printed;
    QCOMPARE(program->send("cc on", &printed), 2);
    QVERIFY2(printed.startsWith("No Tachyline is running for this user"), printed.constData());
    startWithTelemetry(20.0f);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(program->send("cc set", &printed), 1);
    QCOMPARE(printed.trimmed(), QByteArray("Tachyline: not in the game"));
    QCOMPARE(program->send("cc follow 2", &printed), 0);
    QCOMPARE(printed.trimmed(), QByteArray("Tachyline: following at 2.0 s"));
    fixture.stop();
}

void tst_WindowsProgram::startWithTelemetry(float speed)
{
    QVERIFY(program->start());
    QVERIFY2(program->waitForConsole("Cannot connect to InSim:"), program->console().constData());
    telemetry(speed);
    fixture.outgauge().stream(20);
    TRY_COMPARE_WITH_TIMEOUT(block().currentSpeed, speed, program->timeoutMs());
}

void tst_WindowsProgram::drivingSession()
{
    fixture.session().drive();
}

void tst_WindowsProgram::withoutSimulator()
{
    fixture.session().withoutSimulator();
}

void tst_WindowsProgram::telemetryPortHeld()
{
    fixture.session().telemetryPortHeld(DrivingSession::HoldsAlone);
}

// Ctrl+C while the companion holds the speed: the block, as read on the Windows
// side after Tachyline has gone, says off; the speeds stay.
void tst_WindowsProgram::stopWhileEngaged()
{
    fixture.session().startEngaged(22.0f);
    if (QTest::currentTestFailed())
        return;
    fixture.stop();
    // Read through the monitor, which keeps the mapping, and with it the block,
    // after Tachyline has gone.
    fixture.session().expectStoppedWhileEngaged(22.0f);
}

// Killed outright while cruise holds (Task Manager's "End task", taskkill /F):
// nothing of the program runs, the block goes on saying engaged 1, but its beat
// stands still, and a reader that keeps the companions' rule (the monitor,
// which keeps its handle and with it the block) says so within a second.
void tst_WindowsProgram::killedOutright()
{
    fixture.session().startEngaged(22.0f);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!program->monitorLines().contains("stale"));

    QVERIFY(program->killOutright());
    TRY_VERIFY2_WITH_TIMEOUT(program->monitorLines().contains("engaged 1 stale"), program->monitorLines(), 1000);
    QCOMPARE(block().engaged, 1);
}

// A second tachyline.exe, as a driver might start by mistake, says so and goes
// before it opens the block: the first one drives on, its block never zeroed.
void tst_WindowsProgram::secondInstance()
{
    const int timeout = program->timeoutMs();
    startWithTelemetry(12.5f);
    if (QTest::currentTestFailed())
        return;
    const int seenBefore = int(program->monitorLines().size());

    const std::unique_ptr<WindowsProgram> second = newProgram();
    QVERIFY(second->start());
    QVERIFY2(second->finished(1), second->console().constData());
    QCOMPARE(second->console(), QByteArray("Tachyline is already running.\n"));
    telemetry(13.5f);
    TRY_COMPARE_WITH_TIMEOUT(block().currentSpeed, 13.5f, timeout);
    QVERIFY2(!program->monitorLines().mid(seenBefore).contains("speed 0.0"), program->monitorLines().constData());
    fixture.stop();
}

// tachyline.ini beside tachyline.exe, as a driver leaves it in the unpacked
// zip, is read: here it names another InSim port.
void tst_WindowsProgram::settingsBesideTheProgram()
{
    StandinInSim elsewhere;
    QVERIFY(elsewhere.listen(LFSComm::simulatorAddress(), 0));
    QFile ini(folder + "/tachyline.ini");
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("; beside the program\r\ninsim-port = %1\r\n").arg(elsewhere.port()).toLatin1());
    ini.close();
    const auto removeIni = qScopeGuard([&] { ini.remove(); });

    QVERIFY(program->start());
    QVERIFY2(program->waitForConsole("InSim connected."), program->console().constData());
    TRY_VERIFY_WITH_TIMEOUT(elsewhere.hasClient() && elsewhere.stateRequests() > 0, program->timeoutMs());
    fixture.stop();
}

// A reader that keeps its handle keeps the block's name alive: Tachyline,
// stopped and started again, writes into the block the monitor watches, not
// into a new one beside an orphaned copy.
void tst_WindowsProgram::monitorFollowsARestart()
{
    startWithTelemetry(12.5f);
    if (QTest::currentTestFailed())
        return;
    fixture.stop();
    startWithTelemetry(13.5f);
    if (QTest::currentTestFailed())
        return;
    fixture.stop();
}

QTEST_GUILESS_MAIN(tst_WindowsProgram)
#include "tst_windowsprogram.moc"
