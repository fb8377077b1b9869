// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/sharedcruiseblock.h"
#include "process/namedsharedmemory.h"
#include "programundertest.h"
#include "trywait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <pwd.h>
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
    void anotherUsersBlock_data();
    void anotherUsersBlock();
    void oddLockFile_data();
    void oddLockFile();
    void saysWhatItUses_data();
    void saysWhatItUses();

private:
    ProgramUnderTest *program = nullptr;
};

static const std::string blockPath = std::string("/dev/shm/") + cruiseBlockName;
static const std::string lockPath = blockPath + ".lock";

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

// clang-format off
void tst_Lifecycle::anotherUsersBlock_data()
{
    QTest::addColumn<bool>("runAsNobody");
    QTest::addColumn<QString>("why");

    QTest::newRow("nobody's block, Tachyline run as root") << false
        << "The block TACHYL_SHARED belongs to nobody (uid %1), left by a Tachyline run as that user. "
           "If none runs as nobody now, remove it: rm /dev/shm/TACHYL_SHARED";
    QTest::newRow("root's block, Tachyline run as nobody") << true
        << "The block TACHYL_SHARED belongs to root (uid 0), left by a Tachyline run as that user. "
           "If none runs as root now, remove it: sudo rm /dev/shm/TACHYL_SHARED";
}
// clang-format on

// A block another user's Tachyline left: refused, with whose it is and the way out.
void tst_Lifecycle::anotherUsersBlock()
{
    QFETCH(bool, runAsNobody);
    QFETCH(QString, why);

    const passwd *nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        QSKIP("needs root, and a user nobody to give the block to or to run as");
    const uid_t nobodyUid = nobody->pw_uid;
    const gid_t nobodyGid = nobody->pw_gid;
    QVERIFY(ProgramUnderTest::leaveBlock(QByteArray(12, '\0')));
    QTemporaryDir reachable; // the build may sit in root's home, which nobody cannot enter
    if (runAsNobody) {
        const QString copy = reachable.filePath("tachyline");
        QVERIFY(QFile::copy(TACHYLINE_EXECUTABLE, copy));
        QCOMPARE(chmod(QFile::encodeName(reachable.path()).constData(), 0755), 0);
        program->setExecutable(copy);
        program->runAs(nobodyUid, nobodyGid);
    } else {
        QCOMPARE(chown(blockPath.c_str(), nobodyUid, nobodyGid), 0);
    }

    QVERIFY(program->start());
    QVERIFY2(program->finished(1), program->console().constData());
    QCOMPARE(
        QString::fromLocal8Bit(program->console()), "Main> Cannot create shared memory!\n" + why.arg(nobodyUid) + "\n");
}

// clang-format off
void tst_Lifecycle::oddLockFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("console");

    // A pipe would hold the start-up for ever, deaf to Ctrl+C.
    QTest::newRow("a pipe") << "pipe" << QByteArray("The lock /dev/shm/TACHYL_SHARED.lock exists and is not a plain file.\n");
    QTest::newRow("a folder") << "folder" << QByteArray("The lock /dev/shm/TACHYL_SHARED.lock exists and is not a plain file.\n");
    QTest::newRow("a link") << "link" << QByteArray("The lock /dev/shm/TACHYL_SHARED.lock cannot be opened: Too many levels of symbolic links.\n");
}
// clang-format on

// Anyone may put something of the lock's name in /dev/shm: one line and exit
// code 1, at once, and the block untouched.
void tst_Lifecycle::oddLockFile()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, console);

    ::unlink(lockPath.c_str());
    if (kind == "pipe")
        QCOMPARE(::mkfifo(lockPath.c_str(), 0644), 0);
    else if (kind == "folder")
        QCOMPARE(::mkdir(lockPath.c_str(), 0755), 0);
    else
        QCOMPARE(::symlink("/tmp/elsewhere.lock", lockPath.c_str()), 0);
    const QByteArray left = QByteArray::fromHex("0000c8410000c84101000700");
    QVERIFY(ProgramUnderTest::leaveBlock(left));

    QVERIFY(program->start());
    const bool ended = program->finished(1, 5000);
    ::unlink(lockPath.c_str());
    ::rmdir(lockPath.c_str());
    QVERIFY2(ended, program->console().constData());
    QCOMPARE(program->console(), console);
    QCOMPARE(ProgramUnderTest::blockBytes().toHex(), left.toHex());
}

void tst_Lifecycle::saysWhatItUses_data()
{
    QTest::addColumn<QString>("file"); // the per-user settings file's text; none when null
    QTest::addColumn<QString>("firstLine"); // HOME standing for the user's home

    QTest::newRow("no settings file") << QString()
                                      << "No settings file; InSim on 127.0.0.1:29999, OutGauge on 127.0.0.1:30000.";
    QTest::newRow("another InSim port in the per-user file")
        << "insim-port = 29998\n"
        << "Settings from HOME/.config/tachyline/tachyline.ini; InSim on 127.0.0.1:29998, OutGauge on 127.0.0.1:30000.";
}

// A user with a file in the per-user folder reads at start which file was
// read and what the program talks to; --help names that folder as it is here.
void tst_Lifecycle::saysWhatItUses()
{
    QFETCH(QString, file);
    QFETCH(QString, firstLine);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_CONFIG_HOME");
    if (!file.isNull()) {
        QVERIFY(QDir(home.path()).mkpath(".config/tachyline"));
        QFile ini(home.filePath(".config/tachyline/tachyline.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QVERIFY(ini.write(file.toUtf8()) > 0);
        ini.close();
    }
    QVERIFY(program->start(env, { "--help" }));
    QVERIFY(program->finished(0));
    const QByteArray help = program->standardOutput();
    QVERIFY2(help.simplified().contains("tachyline.ini beside the program, else in ~/.config/tachyline/)"),
        help.constData());

    QVERIFY(program->start(env));
    QVERIFY2(program->waitForConsole("Waiting for InSim...\n"), program->console().constData());
    QVERIFY(program->stop());
    QCOMPARE(program->console().split('\n').value(0), firstLine.replace("HOME", home.path()).toUtf8());
}

QTEST_GUILESS_MAIN(tst_Lifecycle)
#include "tst_lifecycle.moc"
