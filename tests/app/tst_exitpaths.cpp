// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/cruiseblockguard.h"
#include "block/cruiseblockpublisher.h"
#include "block/sharedcruiseblock.h"
#include "process/console.h"
#include "process/namedsharedmemory.h"
#include "process/processsignals.h"

#include <QProcess>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

// The ways a process ends by itself that no terminal and no crash handler of
// the usual kind sees everywhere: abort() (on Windows the C runtime ends the
// process with code 3 behind everyone's back), an exception nobody catches,
// a broken noexcept, a fatal Qt message (on Windows, Qt ends the process
// outright). Each is played by this program run again as a child, engaged on a
// block of its own: bare, as a program without Tachyline's handlers ends, and
// with them, as Tachyline does. With them the block ends off, and the process
// ends exactly as it did bare.
class tst_ExitPaths : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void endsOff_data();
    void endsOff();

private:
    struct End
    {
        QProcess::ExitStatus status;
        int code;
        int engaged;
    };
    End endChild(const QString &way, bool guarded);

    std::string name;
    std::unique_ptr<NamedSharedMemory> block;
    volatile unsigned char *view = nullptr;
};

namespace {
[[noreturn]] void throwLogicError()
{
    throw std::logic_error("thrown where nothing may be thrown");
}

// NOLINTNEXTLINE(bugprone-exception-escape): what the test plays
void breakNoexcept() noexcept
{
    throwLogicError();
}

// The child: engaged on the named block, then ends the way asked.
int endAsAsked(const std::string &way, const std::string &name, bool guarded)
{
    if (guarded) {
        ProcessSignals::Hooks hooks;
        hooks.whenSignalled = CruiseBlockGuard::keepOff;
        hooks.whenSettled = CruiseBlockGuard::stopKeepingOff;
        ProcessSignals::install(hooks);
    }
    Console console(2, guarded ? CruiseBlockGuard::keepOff : nullptr);
    NamedSharedMemory block(name, cruiseBlockSize);
    void *const view = block.createOrOpen() ? block.map() : nullptr;
    if (!view)
        return 100;
    std::unique_ptr<CruiseBlockGuard> guard;
    if (guarded)
        guard = std::make_unique<CruiseBlockGuard>(view);
    CruiseBlockPublisher publisher(view);
    publisher.state().engaged = 1;
    publisher.state().targetSpeed = 22.0f;
    publisher.publish();
    if (way == "abort")
        std::abort();
    if (way == "terminate")
        std::terminate();
    if (way == "noexcept")
        breakNoexcept();
    if (way == "uncaught")
        throw std::runtime_error("nobody catches this");
    if (way == "qFatal")
        qFatal("Something is beyond repair.");
    return 101;
}
} // namespace

void tst_ExitPaths::init()
{
    name = "tachyline-exitpaths-test-" + std::to_string(QCoreApplication::applicationPid());
    NamedSharedMemory::remove(name);
    // Held open here, so that the block outlives each child on Windows too.
    block = std::make_unique<NamedSharedMemory>(name, cruiseBlockSize);
    QVERIFY(block->createOrOpen());
    view = static_cast<volatile unsigned char *>(block->map());
    QVERIFY(view);
}

void tst_ExitPaths::cleanup()
{
    if (view)
        block->unmap(const_cast<unsigned char *>(view));
    view = nullptr;
    block.reset();
    NamedSharedMemory::remove(name);
}

tst_ExitPaths::End tst_ExitPaths::endChild(const QString &way, bool guarded)
{
    view[8] = 0;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
        { guarded ? "--end-guarded" : "--end-bare", way, QString::fromStdString(name) });
    if (!child.waitForFinished(30000))
        return { QProcess::CrashExit, -1, -1 };
    return { child.exitStatus(), child.exitCode(), view[8] };
}

// clang-format off
void tst_ExitPaths::endsOff_data()
{
    QTest::addColumn<QString>("way");
    QTest::newRow("abort()") << "abort";
    QTest::newRow("std::terminate()") << "terminate";
    QTest::newRow("an exception out of a noexcept function") << "noexcept";
    QTest::newRow("an exception nobody catches") << "uncaught";
    QTest::newRow("qFatal()") << "qFatal";
}
// clang-format on

void tst_ExitPaths::endsOff()
{
    QFETCH(QString, way);

    const End bare = endChild(way, false);
    const bool returned
        = bare.status == QProcess::NormalExit && (bare.code == 0 || bare.code == 100 || bare.code == 101);
    QVERIFY2(!returned, qPrintable(QStringLiteral("the child returned %1").arg(bare.code)));
    QCOMPARE(bare.engaged, 1); // what nothing would have cleared

    const End guarded = endChild(way, true);
    QCOMPARE(guarded.engaged, 0);
    QCOMPARE(guarded.status, bare.status);
    QCOMPARE(guarded.code, bare.code);
}

// NOLINTNEXTLINE(bugprone-exception-escape): the child's exception leaves main() on purpose
int main(int argc, char *argv[])
{
    if (argc == 4 && (std::strcmp(argv[1], "--end-bare") == 0 || std::strcmp(argv[1], "--end-guarded") == 0))
        return endAsAsked(argv[2], argv[3], std::strcmp(argv[1], "--end-guarded") == 0);
    QCoreApplication app(argc, argv);
    tst_ExitPaths test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_exitpaths.moc"
