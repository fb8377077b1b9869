// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/instancelock.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

#ifndef _WIN32
#    include <sys/stat.h>
#endif

// One Tachyline at a time, decided without a second process: a lock that is
// free is taken, one held is refused, one let go is free again, and a lock
// that is something else than a plain file is an error, at once.
class tst_InstanceLock : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void heldOnce();
    void notAPlainFile_data();
    void notAPlainFile();

private:
    QString lockPath() const;

    std::string name; // a block name of this test's own
};

void tst_InstanceLock::init()
{
    name = "TACHYL_LOCKTEST_" + std::to_string(QRandomGenerator::global()->generate());
}

QString tst_InstanceLock::lockPath() const
{
#ifdef __linux__
    return QStringLiteral("/dev/shm/%1.lock").arg(QString::fromStdString(name));
#else
    return QStringLiteral("/tmp/%1.lock").arg(QString::fromStdString(name));
#endif
}

void tst_InstanceLock::cleanup()
{
#ifndef _WIN32
    const QString path = lockPath();
    QFile::remove(path);
    QDir().rmdir(path);
#endif
}

void tst_InstanceLock::heldOnce()
{
    auto first = std::make_unique<InstanceLock>(name);
    QCOMPARE(first->acquire(), InstanceLock::Acquired);
    InstanceLock second(name);
    QCOMPARE(second.acquire(), InstanceLock::HeldElsewhere);
    QCOMPARE(second.errorString(), std::string());
    first.reset(); // the holder ends
    InstanceLock third(name);
    QCOMPARE(third.acquire(), InstanceLock::Acquired);
}

void tst_InstanceLock::notAPlainFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a pipe") << "pipe";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link") << "link";
}

// Refused at once: a pipe would hold the start-up for ever, a link leads
// where nobody checked.
void tst_InstanceLock::notAPlainFile()
{
#ifdef _WIN32
    QSKIP("a named mutex on Windows: nothing can stand in its place");
#else
    QFETCH(QString, kind);
    const QString path = lockPath();
    const QByteArray native = QFile::encodeName(path);
    if (kind == "pipe")
        QCOMPARE(mkfifo(native.constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else
        QVERIFY(QFile::link(QDir::temp().filePath("tachyline-elsewhere.lock"), path));
    InstanceLock lock(name);
    QCOMPARE(lock.acquire(), InstanceLock::Failed);
    const std::string expected = kind == "link"
        ? "The lock " + native.toStdString() + " cannot be opened: "
        : "The lock " + native.toStdString() + " exists and is not a plain file.";
    QVERIFY2(lock.errorString().rfind(expected, 0) == 0, lock.errorString().c_str());
#endif
}

QTEST_APPLESS_MAIN(tst_InstanceLock)
#include "tst_instancelock.moc"
