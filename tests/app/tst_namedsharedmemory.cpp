// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/namedsharedmemory.h"

#include <QByteArray>
#include <QDir>
#include <QTest>

#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// Uses a name of its own, so it does not touch the program's block.
class tst_NamedSharedMemory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void createNew();
    void openExistingKeepsContents();
    void growTooSmall_data();
    void growTooSmall();
    void existingObjects_data();
    void existingObjects();
    void mapWithoutHandle();
    void openExistingForReaders();
    void anotherUsersBlockForAReader();

private:
    std::string name;
    std::string path() const { return "/dev/shm/" + name; }
};

void tst_NamedSharedMemory::init()
{
    name = "tachyline-test-" + std::to_string(getpid());
    NamedSharedMemory::remove(name);
}

void tst_NamedSharedMemory::cleanup()
{
    NamedSharedMemory::remove(name);
    rmdir(path().c_str());
}

void tst_NamedSharedMemory::createNew()
{
    NamedSharedMemory block(name, 12);
    QVERIFY(block.createOrOpen());
    auto *view = static_cast<unsigned char *>(block.map());
    QVERIFY(view);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(view), 12), QByteArray(12, '\0'));

    struct stat st;
    QCOMPARE(stat(path().c_str(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(qint64(st.st_size), qint64(12));
    munmap(view, 12);
}

void tst_NamedSharedMemory::openExistingKeepsContents()
{
    NamedSharedMemory first(name, 12);
    QVERIFY(first.createOrOpen());
    auto *a = static_cast<char *>(first.map());
    QVERIFY(a);
    const QByteArray twelve("twelve bytes");
    std::copy_n(twelve.constData(), 12, a);
    first.close(); // the view keeps the object alive

    NamedSharedMemory second(name, 12);
    QVERIFY(second.createOrOpen());
    auto *b = static_cast<char *>(second.map());
    QVERIFY(b);
    QCOMPARE(QByteArray(b, 12), QByteArray("twelve bytes"));
    b[0] = 'T';
    QCOMPARE(a[0], 'T'); // one block, two views
    munmap(a, 12);
    munmap(b, 12);
}

// clang-format off
void tst_NamedSharedMemory::growTooSmall_data()
{
    QTest::addColumn<int>("startSize");
    QTest::addColumn<int>("endSize");

    QTest::newRow("empty") << 0 << 12;
    QTest::newRow("4 bytes") << 4 << 12;
    QTest::newRow("larger is not shrunk") << 4096 << 4096;
}
// clang-format on

void tst_NamedSharedMemory::growTooSmall()
{
    QFETCH(int, startSize);
    QFETCH(int, endSize);

    const std::string posix = "/" + name;
    const int fd = shm_open(posix.c_str(), O_CREAT | O_RDWR, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, startSize), 0);
    if (startSize >= 4)
        QCOMPARE(write(fd, "keep", 4), ssize_t(4));
    ::close(fd);

    NamedSharedMemory block(name, 12);
    QVERIFY(block.createOrOpen());
    auto *view = static_cast<char *>(block.map());
    QVERIFY(view);
    view[11] = 'x'; // would be SIGBUS past the end of a short object
    if (startSize >= 4)
        QCOMPARE(QByteArray(view, 4), QByteArray("keep"));

    struct stat st;
    QCOMPARE(stat(path().c_str(), &st), 0);
    QCOMPARE(qint64(st.st_size), qint64(endSize));
    munmap(view, 12);
}

// clang-format off
void tst_NamedSharedMemory::existingObjects_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("error");

    // The block is 0600 once in use; one that another user could write to, or
    // shrink under the program's feet (SIGBUS on the next write), is narrowed
    // when it is this user's and refused when it is not.
    QTest::newRow("own, 0600") << "own" << 0600 << true << QString();
    QTest::newRow("own, open to all") << "own" << 0666 << true << QString();
    QTest::newRow("own, readable by the group") << "own" << 0640 << true << QString();
    // Only the others' bits: a mask that narrowed the group's alone would leave them.
    QTest::newRow("own, readable by the others") << "own" << 0604 << true << QString();
    QTest::newRow("own, writable by the others") << "own" << 0606 << true << QString();
    // Whose it is, by name where the user has one, and the way out once nobody uses it.
    QTest::newRow("another user's") << "other" << 0666 << false
        << "The block %1 belongs to uid 54321, left by a Tachyline run as that user. "
           "If none runs as that user now, remove it: rm /dev/shm/%1";
    QTest::newRow("another user's, by name") << "nobody" << 0600 << false
        << "The block %1 belongs to nobody (uid 65534), left by a Tachyline run as that user. "
           "If none runs as nobody now, remove it: rm /dev/shm/%1";
    QTest::newRow("a directory") << "directory" << 0700 << false
        << "The block %1 exists and is not a shared-memory object.";
}
// clang-format on

void tst_NamedSharedMemory::existingObjects()
{
    QFETCH(QString, what);
    QFETCH(int, mode);
    QFETCH(bool, used);
    QFETCH(QString, error);

    if (what == "directory") {
        QCOMPARE(mkdir(path().c_str(), mode_t(mode)), 0);
    } else {
        const int fd = shm_open(("/" + name).c_str(), O_CREAT | O_RDWR, 0600);
        QVERIFY(fd >= 0);
        QCOMPARE(fchmod(fd, mode_t(mode)), 0);
        const uid_t owner = what == "other" ? 54321 : what == "nobody" ? 65534 : getuid();
        if (owner != getuid() && fchown(fd, owner, owner) != 0) {
            ::close(fd);
            QSKIP("only root can give a block to another user");
        }
        ::close(fd);
    }

    NamedSharedMemory block(name, 12);
    QCOMPARE(block.createOrOpen(), used);
    if (what == "nobody" && (!getpwuid(65534) || QByteArray(getpwuid(65534)->pw_name) != "nobody"))
        QSKIP("uid 65534 is not nobody here");
    QCOMPARE(QString::fromStdString(block.errorString()), used ? QString() : error.arg(QString::fromStdString(name)));
    if (!used) {
        QVERIFY(!block.map());
        return;
    }
    auto *view = static_cast<char *>(block.map());
    QVERIFY(view);
    struct stat st;
    QCOMPARE(stat(path().c_str(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    munmap(view, 12);
}

void tst_NamedSharedMemory::mapWithoutHandle()
{
    NamedSharedMemory block(name, 12);
    QVERIFY(!block.map());
    block.close(); // harmless without a handle
}

void tst_NamedSharedMemory::openExistingForReaders()
{
    NamedSharedMemory reader(name, 12);
    QVERIFY(!reader.openExisting()); // never creates
    struct stat st;
    QCOMPARE(stat(path().c_str(), &st), -1);

    // Too small to be read safely.
    const std::string posix = "/" + name;
    int fd = shm_open(posix.c_str(), O_CREAT | O_RDWR, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(ftruncate(fd, 8), 0);
    ::close(fd);
    QVERIFY(!reader.openExisting());
    NamedSharedMemory::remove(name);

    NamedSharedMemory writer(name, 12);
    QVERIFY(writer.createOrOpen());
    auto *w = static_cast<char *>(writer.map());
    QVERIFY(w);
    QVERIFY(reader.openExisting());
    auto *r = static_cast<const char *>(reader.mapReadOnly());
    QVERIFY(r);
    const QByteArray both("seen by both");
    std::copy_n(both.constData(), 12, w);
    QCOMPARE(QByteArray(r, 12), QByteArray("seen by both"));
    munmap(w, 12);
    munmap(const_cast<char *>(r), 12);
}

// Root's block, and a companion of another user's that wants to read it: told
// whose it is, and that removing it takes root.
void tst_NamedSharedMemory::anotherUsersBlockForAReader()
{
    const passwd *nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        QSKIP("needs root, and a user nobody to become for a moment");
    NamedSharedMemory owned(name, 12);
    QVERIFY(owned.createOrOpen());

    NamedSharedMemory reader(name, 12);
    QCOMPARE(seteuid(nobody->pw_uid), 0);
    const bool opened = reader.openExisting();
    QCOMPARE(seteuid(0), 0);
    QVERIFY(!opened);
    QCOMPARE(QString::fromStdString(reader.errorString()),
        QStringLiteral("The block %1 belongs to root (uid 0), left by a Tachyline run as that user. If none runs as "
                       "root now, remove it: sudo rm /dev/shm/%1")
            .arg(QString::fromStdString(name)));

    // None at all is no error: a reader waits for one.
    NamedSharedMemory::remove(name);
    QVERIFY(!reader.openExisting());
    QCOMPARE(reader.errorString(), std::string());
}

QTEST_APPLESS_MAIN(tst_NamedSharedMemory)
#include "tst_namedsharedmemory.moc"
