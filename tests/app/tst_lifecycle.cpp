#include "app/namedsharedmemory.h"
#include "app/sharedcruiseblock.h"
#include "programundertest.h"
#include "trywait.h"

#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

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
    void existingBlockNarrowedAndCleared();

private:
    ProgramUnderTest *program = nullptr;
};

static const std::string blockPath = std::string("/dev/shm/") + cruiseBlockName;

void tst_Lifecycle::init()
{
    NamedSharedMemory::remove(cruiseBlockName);
    program = new ProgramUnderTest(this);
}

void tst_Lifecycle::cleanup()
{
    delete program;
    rmdir(blockPath.c_str());
    NamedSharedMemory::remove(cruiseBlockName);
}

void tst_Lifecycle::createFailure()
{
    // A directory of that name can never be the block.
    QCOMPARE(mkdir(blockPath.c_str(), 0700), 0);
    QVERIFY(program->start());
    QVERIFY(program->finished(1));
    QCOMPARE(program->console(),
        QByteArray("Main> Cannot create shared memory!\n"
                   "The block TACHYL_SHARED exists and is not a shared-memory object.\n"));
}

void tst_Lifecycle::mapFailure()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LD_PRELOAD", FAILMMAP_LIBRARY);
    // Under AddressSanitizer the preloaded library comes before its runtime; that is fine here.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    QVERIFY(program->start(env));
    QVERIFY(program->finished(1));
    QCOMPARE(program->console(),
        QByteArray("Cannot map shared data to memory.\n"
                   "The block TACHYL_SHARED cannot be mapped: Cannot allocate memory.\n"));
}

void tst_Lifecycle::stopSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

void tst_Lifecycle::stopSignal()
{
    QFETCH(int, signal);
    QVERIFY(program->start());
    TRY_VERIFY_WITH_TIMEOUT(program->catchesStopSignals(), 10000);
    QVERIFY(program->signal(signal));
    QVERIFY2(program->finished(0), program->console().constData());
}

// A block of this user's that others may open (left by a companion, say) is
// used, narrowed to this user alone, and cleared before anything else happens.
void tst_Lifecycle::existingBlockNarrowedAndCleared()
{
    QVERIFY(ProgramUnderTest::leaveBlock("left behind!", 0666));

    QVERIFY(program->start());
    TRY_COMPARE(CruiseBlockReader::stateBytes(ProgramUnderTest::blockBytes()), QByteArray(10, '\0'));
    struct stat st;
    QCOMPARE(stat(blockPath.c_str(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QVERIFY(program->signal(SIGINT));
    QVERIFY(program->finished(0));
}

QTEST_GUILESS_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
