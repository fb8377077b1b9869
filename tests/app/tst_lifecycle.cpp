#include "app/namedsharedmemory.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// Runs the real executable against the fixed block name.
class tst_Lifecycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createFailure();
    void mapFailure();
    void stopSignal_data();
    void stopSignal();
    void existingBlockKeepsContents();

private:
    void start(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    bool catchesStopSignals() const;
    QProcess program;
};

static const char blockPath[] = "/dev/shm/TACHYL_SHARED";

void tst_Lifecycle::init()
{
    NamedSharedMemory::remove(NamedSharedMemory::cruiseBlockName);
}

void tst_Lifecycle::cleanup()
{
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
    }
    rmdir(blockPath);
    NamedSharedMemory::remove(NamedSharedMemory::cruiseBlockName);
}

void tst_Lifecycle::start(const QProcessEnvironment &env)
{
    program.setProcessEnvironment(env);
    program.start(TACHYLINE_EXECUTABLE, QStringList());
    QVERIFY(program.waitForStarted());
}

// True once the program has installed its handlers for SIGINT and SIGTERM.
bool tst_Lifecycle::catchesStopSignals() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:")) {
            const quint64 mask = line.mid(7).trimmed().toULongLong(nullptr, 16);
            const quint64 wanted = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
            return (mask & wanted) == wanted;
        }
    }
    return false;
}

void tst_Lifecycle::createFailure()
{
    // A directory of that name can never be the block.
    QCOMPARE(mkdir(blockPath, 0700), 0);
    start();
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardError(), QByteArray("Main> Cannot create shared memory!\n"));
}

void tst_Lifecycle::mapFailure()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", FAILMMAP_LIBRARY);
    // Under AddressSanitizer the preloaded library comes before its runtime; that is fine here.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    start(env);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardError(), QByteArray("Cannot map shared data to memory.\n"));
}

// clang-format off
void tst_Lifecycle::stopSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}
// clang-format on

void tst_Lifecycle::stopSignal()
{
    QFETCH(int, signal);
    start();
    QTRY_VERIFY_WITH_TIMEOUT(catchesStopSignals(), 10000);
    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

void tst_Lifecycle::existingBlockKeepsContents()
{
    const int fd = shm_open("/TACHYL_SHARED", O_CREAT | O_RDWR, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(write(fd, "left behind!", 12), ssize_t(12));
    ::close(fd);

    start();
    QTRY_VERIFY_WITH_TIMEOUT(catchesStopSignals(), 10000);
    QFile block(blockPath);
    QVERIFY(block.open(QIODevice::ReadOnly));
    QCOMPARE(block.readAll(), QByteArray("left behind!"));

    ::kill(pid_t(program.processId()), SIGINT);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
