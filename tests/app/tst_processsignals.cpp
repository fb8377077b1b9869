// SPDX-License-Identifier: GPL-3.0-or-later
#include "process/processsignals.h"

#include <QTest>

#include <csignal>

// The table of what each signal does to the process, without a process to
// send it to: the rows that tst_exitpaths and tst_blocksafety then play out.
class tst_ProcessSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalTable_data();
    void signalTable();
};

#ifndef _WIN32
Q_DECLARE_METATYPE(ProcessSignals::Reaction)
#endif

// clang-format off
void tst_ProcessSignals::signalTable_data()
{
#ifndef _WIN32
    using Reaction = ProcessSignals::Reaction;
    QTest::addColumn<int>("signal");
    QTest::addColumn<Reaction>("reaction");

    // A stop request ends the event loop, so that tear-down runs in order.
    QTest::newRow("SIGINT, Ctrl+C") << SIGINT << Reaction::Stop;
    QTest::newRow("SIGTERM") << SIGTERM << Reaction::Stop;
    QTest::newRow("SIGHUP, the terminal closed") << SIGHUP << Reaction::Stop;
    // A terminal stop switches cruise off first; SIGCONT says the pedals went unwatched.
    QTest::newRow("SIGTSTP, Ctrl+Z") << SIGTSTP << Reaction::Suspend;
    QTest::newRow("SIGTTIN") << SIGTTIN << Reaction::Suspend;
    QTest::newRow("SIGTTOU") << SIGTTOU << Reaction::Suspend;
    QTest::newRow("SIGCONT") << SIGCONT << Reaction::Continue;
    // Whatever else ends the process still ends it, the block off first.
    QTest::newRow("SIGQUIT") << SIGQUIT << Reaction::End;
    QTest::newRow("SIGSEGV") << SIGSEGV << Reaction::End;
    QTest::newRow("SIGABRT") << SIGABRT << Reaction::End;
    QTest::newRow("SIGUSR1") << SIGUSR1 << Reaction::End;
    QTest::newRow("SIGALRM") << SIGALRM << Reaction::End;
#    ifdef SIGRTMIN
    QTest::newRow("the first real-time signal") << int(SIGRTMIN) << Reaction::End;
    QTest::newRow("the last real-time signal") << int(SIGRTMAX) << Reaction::End;
#    endif
    // Left as they are: a write to a closed connection fails instead; children come and go.
    QTest::newRow("SIGPIPE") << SIGPIPE << Reaction::None;
    QTest::newRow("SIGCHLD") << SIGCHLD << Reaction::None;
    QTest::newRow("SIGWINCH") << SIGWINCH << Reaction::None;
#endif
}
// clang-format on

void tst_ProcessSignals::signalTable()
{
#ifdef _WIN32
    QSKIP("Windows has console events, not a table of signals");
#else
    QFETCH(int, signal);
    QFETCH(ProcessSignals::Reaction, reaction);
    QCOMPARE(ProcessSignals::reactionTo(signal), reaction);
#endif
}

QTEST_APPLESS_MAIN(tst_ProcessSignals)
#include "tst_processsignals.moc"
