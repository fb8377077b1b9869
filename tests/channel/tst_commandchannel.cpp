// SPDX-License-Identifier: GPL-3.0-or-later
// The local command channel: its line reader, its server's limits and who it
// serves, its client, and its commands carried out by the cruise core.
#include "blockview.h"
#include "channel/channeladdress.h"
#include "channel/commandclient.h"
#include "channel/commandlinereader.h"
#include "channel/commandserver.h"
#include "cruise/commandchannel.h"
#include "cruise/cruisecontrol.h"
#include "settableclock.h"

#include "trywait.h"
#include <QLocalSocket>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cerrno>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// What a line came out as: its text, or !TooLong / !NotText.
QStringList linesOf(const QList<QByteArray> &pieces)
{
    // The reader lives across the pieces, since it must hold a line begun in one piece until a
    // later piece ends it: "c", "c 8", "0\n" come out as the single line "cc 80".
    CommandLineReader reader;
    QStringList lines;
    for (const QByteArray &piece : pieces) {
        reader.append(piece.constData(), piece.size());
        // Drained after each piece, because one piece can end several lines; take() gives nothing
        // once no ended line is left, so a piece without a newline adds nothing here.
        while (const std::optional<CommandLineReader::Line> line = reader.take()) {
            // Faults go into the same list as the good lines, so a row also checks their order and
            // that the reader goes on after a bad line.
            switch (line->fault) {
            case CommandLineReader::Line::None: lines << line->text; break;
            case CommandLineReader::Line::TooLong: lines << "!TooLong"; break;
            case CommandLineReader::Line::NotText: lines << "!NotText"; break;
            }
        }
    }
    return lines;
}

// A client that never reads what it is sent, as a hung hotkey tool.
int rawConnect(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // qstrncpy cuts a path that does not fit and still ends it with a zero byte, so the socket's
    // folder has to have a short path.
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One answer line, waited for with the loop running: the server answers in it.
QByteArray answerOf(QLocalSocket &socket)
{
    // Waits for a whole line, newline included, so an answer arriving in parts is not read too
    // early. On a timeout the caller gets a text that matches no expected answer, and its
    // comparison fails with that text shown.
    if (!QTest::qWaitFor([&socket] { return socket.canReadLine(); }, TryWait::defaultTimeoutMs))
        return QByteArrayLiteral("(no answer line)");
    // Takes one line and leaves the rest buffered in the socket, so that repeated calls give the
    // answers in the order they were sent.
    return socket.readLine().trimmed();
}

// An environment with this one variable and nothing of the process's own, so a test's address
// comes from its own folder and not from the session's runtime folder.
QProcessEnvironment runtimeAt(const QString &folder)
{
    QProcessEnvironment environment;
    environment.insert("XDG_RUNTIME_DIR", folder);
    return environment;
}
} // namespace

// The fixture gives each data row a new private folder and a server that does not listen yet.
// Tests of the channel alone call listenEchoing() to start it; the last two make their own
// CommandServer at the same path, which is free because the fixture's server stays silent there.
// Server and test share one thread, so a test has to let the event loop run before it can expect
// an answer.
class tst_CommandChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lines_data();
    void lines();

    void address_data();
    void address();
    void socketIsThisUsersAlone();
    void anotherUserIsRefused_data();
    void anotherUserIsRefused();

    void answersEachCommand();
    void refusesBadInput_data();
    void refusesBadInput();
    void refusesAFlood();
    void servesEightClientsAtMost();
    void closesAClientThatReadsNothing();
    void takesOverAStaleSocket();
    void refusesWhereAnotherListens();

    void sendOne_data();
    void sendOne();
    void clientConnectsWhenTachylineComes();

    void commandsGoThroughTheCore();
    void refusalsReachTheScreenOnce();

private:
    // Listening in a private folder, each line answered "seen LINE" (refused when it is "no").
    void listenEchoing();
    // Has to name the same file as ChannelAddress does for this folder: the tests connect to this
    // path while the server listens at the address it was given. The path can be used before
    // anything listens, as the stale socket test does.
    QString socketPath() const { return runtime->path() + "/tachyline.socket"; }

    // Declared before the server, so that it is destroyed after it: the socket lies in this
    // folder.
    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<CommandServer> server;
};

void tst_CommandChannel::init()
{
    // QTemporaryDir makes its folder with mode 0700. The address needs that, as a runtime folder
    // that others may enter is refused.
    runtime = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime->isValid());
    server = std::make_unique<CommandServer>();
}

void tst_CommandChannel::cleanup()
{
    // The server goes while its socket's folder still exists; resetting the folder then deletes
    // whatever is left in it.
    server.reset();
    runtime.reset();
}

void tst_CommandChannel::listenEchoing()
{
    QString why;
    // Asked for as a server, with the fixture's folder as the runtime folder. An empty name means
    // refusal, and the reason in why becomes the failure message.
    const QString name = ChannelAddress::forThisUser(runtimeAt(runtime->path()), true, &why);
    QVERIFY2(!name.isEmpty(), qPrintable(why));
    QVERIFY2(server->listen(name), qPrintable(server->errorString()));
    // The server is both sender and context, so the connection ends with it, and a server made
    // later needs another call of this function. The handler answers inside the signal, which
    // keeps the answers in the order of the lines. The last argument marks a refusal: "no" reaches
    // the client as "refused seen no", other lines as "ok seen ...".
    connect(server.get(), &CommandServer::raise_command, server.get(),
        [this](quint32 client, const QString &line) { server->answer(client, "seen " + line, line == "no"); });
}

void tst_CommandChannel::lines_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("lines");
    // Exactly the longest line allowed, so that the rows below can test the limit from both sides.
    const QByteArray max(CommandLineReader::maximumBytes, 'x');
    QTest::newRow("a line") << QList<QByteArray>{ "cc 80\n" } << QStringList{ "cc 80" };
    QTest::newRow("a carriage return before the newline") << QList<QByteArray>{ "cc 80\r\n" } << QStringList{ "cc 80" };
    QTest::newRow("two in one piece") << QList<QByteArray>{ "cc on\ncc off\n" } << QStringList{ "cc on", "cc off" };
    QTest::newRow("one in three pieces") << QList<QByteArray>{ "c", "c 8", "0\n" } << QStringList{ "cc 80" };
    QTest::newRow("not ended yet") << QList<QByteArray>{ "cc 80" } << QStringList();
    QTest::newRow("an empty line") << QList<QByteArray>{ "\n" } << QStringList{ "" };
    QTest::newRow("128 bytes") << QList<QByteArray>{ max + "\n" } << QStringList{ QString(max) };
    // There are 129 bytes before the newline here, yet the line is good: the carriage return
    // belongs to the line's end and does not count towards the 128.
    QTest::newRow("128 bytes and a carriage return")
        << QList<QByteArray>{ max + "\r\n" } << QStringList{ QString(max) };
    QTest::newRow("129 bytes") << QList<QByteArray>{ max + "y\n" } << QStringList{ "!TooLong" };
    // Three times 128 bytes without a newline are one bad line and give one fault, not one for
    // each piece. The "cc" after the newline already belongs to the next line and is joined with "
    // off".
    QTest::newRow("a long one in pieces, then a good one")
        << QList<QByteArray>{ max, max, max + "\ncc", " off\n" } << QStringList{ "!TooLong", "cc off" };
    // 1 << 20 is 1048576 bytes. What follows the limit is dropped up to the newline, and the line
    // after it is read as usual.
    QTest::newRow("a megabyte without a newline")
        << QList<QByteArray>{ QByteArray(1 << 20, 'z'), "\ncc on\n" } << QStringList{ "!TooLong", "cc on" };
    QTest::newRow("UTF-8") << QList<QByteArray>{ "cc 80 \xc3\xbc \xe2\x80\x93\n" }
                           << QStringList{ QString::fromUtf8("cc 80 \xc3\xbc \xe2\x80\x93") };
    // The two bytes of one character come in different pieces, so text can be judged only once the
    // line is whole; decoding piece by piece would report a fault here.
    QTest::newRow("a character cut between pieces")
        << QList<QByteArray>{ "cc \xc3", "\xbc\n" } << QStringList{ QString::fromUtf8("cc \xc3\xbc") };
    QTest::newRow("not UTF-8") << QList<QByteArray>{ "cc \xff\n", "cc on\n" } << QStringList{ "!NotText", "cc on" };
    // The bytes c0 af spell "/" in two bytes where UTF-8 allows just the one-byte form 2f.
    QTest::newRow("an overlong form") << QList<QByteArray>{ "cc \xc0\xaf\n" } << QStringList{ "!NotText" };
    // The bytes ed a0 80 would be U+D800, half of a UTF-16 pair, which UTF-8 does not allow.
    QTest::newRow("a surrogate") << QList<QByteArray>{ "cc \xed\xa0\x80\n" } << QStringList{ "!NotText" };
    // The byte e2 opens a three-byte character, but the newline comes after the second byte.
    QTest::newRow("a character cut short") << QList<QByteArray>{ "cc \xe2\x80\n" } << QStringList{ "!NotText" };
    // The length is given because the literal holds a zero byte, where a QByteArray made without a
    // length would end. The seven bytes are "cc", the zero, " 80" and the newline.
    QTest::newRow("a zero byte") << QList<QByteArray>{ QByteArray("cc\0 80\n", 7) } << QStringList{ "!NotText" };
    // An escape is valid UTF-8 and is refused all the same, so NotText covers control characters
    // as well as broken encoding.
    QTest::newRow("an escape") << QList<QByteArray>{ "cc \x1b[2J\n" } << QStringList{ "!NotText" };
}

void tst_CommandChannel::lines()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, lines);
    QCOMPARE(linesOf(pieces), lines);
}

void tst_CommandChannel::address_data()
{
    QTest::addColumn<QString>("mode"); // of XDG_RUNTIME_DIR: private, open, link, unset
    QTest::addColumn<bool>("forServer");
    QTest::addColumn<QString>("expected"); // the socket under the runtime folder, tmp, or none
    QTest::newRow("the runtime folder") << "private" << false << "runtime";
    QTest::newRow("a runtime folder others may enter") << "open" << true << "none";
    // The folder behind the link is itself private (0700), so it is the link alone that gets this
    // row refused.
    QTest::newRow("a link to a private folder") << "link" << true << "none";
    // This row and the next differ only in forServer: without a runtime folder a server may create
    // one, while a client gets no address.
    QTest::newRow("none: the server makes one in tmp") << "unset" << true << "tmp";
    QTest::newRow("none: a client does not") << "unset" << false << "none";
}

void tst_CommandChannel::address()
{
    QFETCH(QString, mode);
    QFETCH(bool, forServer);
    QFETCH(QString, expected);
    // A folder inside the fixture's one, so that its mode can be opened for a row while the outer
    // folder stays private.
    const QString folder = runtime->path() + "/run";
    QVERIFY(QDir().mkdir(folder));
    // The mode is set by chmod because what mkdir gives depends on the process's umask.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode == "open" ? 0755 : 0700) == 0);
    QProcessEnvironment environment = runtimeAt(folder);
    if (mode == "link") {
        QVERIFY(QFile::link(folder, runtime->path() + "/link"));
        environment = runtimeAt(runtime->path() + "/link");
    }
    // Without a runtime folder: a temporary folder of the test's own.
    const QString tmp = runtime->path() + "/tmp";
    QVERIFY(QDir().mkdir(tmp));
    // The temporary folder is taken from the process's own environment, not from the one passed
    // in, so TMPDIR has to be changed for real and put back.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp));
    if (mode == "unset")
        environment = QProcessEnvironment();
    QString why;
    const QString name = ChannelAddress::forThisUser(environment, forServer, &why);
    // Put back before the first check below: a failed check returns from the function at once and
    // would leave TMPDIR pointing into a deleted folder for later tests. qgetenv gives an empty
    // value for an unset variable, so in that case it is unset again rather than left set and
    // empty.
    qputenv("TMPDIR", oldTmp);
    if (oldTmp.isEmpty())
        qunsetenv("TMPDIR");

    // A refusal has two parts that callers depend on: an empty name, and a reason in why.
    if (expected == "none") {
        QVERIFY2(name.isEmpty(), qPrintable(name));
        QVERIFY(!why.isEmpty());
    } else if (expected == "runtime") {
        QCOMPARE(name, folder + "/tachyline.socket");
    } else {
        // The folder carries the effective user's number, so users sharing one temporary folder
        // get different ones: user 1000 gets tachyline-1000.
        const QString made = QStringLiteral("%1/tachyline-%2").arg(tmp).arg(::geteuid());
        QCOMPARE(name, made + "/tachyline.socket");
        struct stat info;
        // lstat does not follow a link, so the mode checked next is that of the entry itself.
        QVERIFY(::lstat(QFile::encodeName(made).constData(), &info) == 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
    }
}

void tst_CommandChannel::socketIsThisUsersAlone()
{
    listenEchoing();
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(socketPath()).constData(), &info) == 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    // The mask drops the file type bits. With 0600 other users lack the write permission that
    // Linux asks for when connecting to a socket file.
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
    QCOMPARE(info.st_uid, ::geteuid());
}

void tst_CommandChannel::anotherUserIsRefused_data()
{
    QTest::addColumn<bool>("opened"); // the folder and the socket opened to everyone, as by mistake
    QTest::addColumn<QByteArray>("expected"); // what the other user reads; empty: he cannot connect
    // An empty expected text also selects the exit status checked below: 0 for a connection
    // refused by the system, 1 for one that was made and answered.
    QTest::newRow("as made: no way in") << false << QByteArray();
    QTest::newRow("opened by mistake: refused by who he is")
        << true << QByteArray("refused Tachyline: this Tachyline is another user's");
}

// The other user is nobody, in a child process that becomes him.
void tst_CommandChannel::anotherUserIsRefused()
{
    QFETCH(bool, opened);
    QFETCH(QByteArray, expected);
    // Only root may change to another user's identity, so without it the test is skipped and not
    // passed.
    if (::geteuid() != 0)
        QSKIP("Needs root, to become another user: the other user's refusal is not checked here.");
    listenEchoing();
    QSignalSpy commands(server.get(), &CommandServer::raise_command);
    if (opened) {
        // Both have to be opened: the folder's mode alone would still stop the other user before
        // he reached the server's own check.
        QVERIFY(::chmod(QFile::encodeName(runtime->path()).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(socketPath()).constData(), 0666) == 0);
    }
    const QByteArray path = QFile::encodeName(socketPath());
    // The child's findings have to come back through this pipe and its exit status, since a check
    // made in the child would not count in the parent's test run.
    int pipeEnds[2];
    QVERIFY(::pipe(pipeEnds) == 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    // The child leaves by _exit, so that it does not run the parent's exit handlers or destroy its
    // objects. Its status tells how far it got: 0 no permission to connect, 1 connected and read
    // to the end, 3 identity not changed, 4 another connect error, 5 and 6 a failed write.
    if (child == 0) {
        ::close(pipeEnds[0]);
        // The group goes first: once the user is no longer root, setgid would be denied.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        const int fd = rawConnect(QString::fromLocal8Bit(path));
        if (fd < 0)
            ::_exit(errno == EACCES ? 0 : 4);
        const char command[] = "cc 80\n";
        if (::write(fd, command, sizeof command - 1) < 0)
            ::_exit(5);
        char answer[200];
        ssize_t got = 0;
        ssize_t n = 0;
        // Reads until the server closes the connection or the buffer is full. A server that
        // answered but kept the connection open would leave the child waiting, and the parent's
        // wait below would run out.
        while ((n = ::read(fd, answer + got, sizeof answer - size_t(got))) > 0)
            got += n;
        if (::write(pipeEnds[1], answer, size_t(got)) < 0)
            ::_exit(6);
        ::_exit(1);
    }
    ::close(pipeEnds[1]);
    // The child waits on the server, which answers in this loop.
    int status = 0;
    // WNOHANG makes this a poll, with the event loop running in between. A blocking waitpid would
    // stop the server that the child is waiting for, and neither would go on.
    TRY_VERIFY_WITH_TIMEOUT(::waitpid(child, &status, WNOHANG) == child, 10000);
    QByteArray heard(200, '\0');
    // The child has ended by now, but what it wrote stays in the pipe. The parent's own write end
    // is closed, so with nothing written this read returns 0 instead of blocking.
    const ssize_t got = ::read(pipeEnds[0], heard.data(), size_t(heard.size()));
    ::close(pipeEnds[0]);
    heard.resize(int(qMax<ssize_t>(0, got)));
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), expected.isEmpty() ? 0 : 1);
    QCOMPARE(heard.trimmed(), expected);
    // The child did send "cc 80" when it got in, so this shows that a refused user's line never
    // becomes a command.
    QCOMPARE(commands.count(), 0);
    QCOMPARE(server->clientCount(), 0);
}

void tst_CommandChannel::answersEachCommand()
{
    listenEchoing();
    QLocalSocket client;
    client.connectToServer(socketPath());
    QVERIFY(client.waitForConnected(5000));
    // Two commands in one write: each gets an answer line of its own, in the order sent.
    client.write("cc 80\nno\n");
    QCOMPARE(answerOf(client), QByteArray("ok seen cc 80"));
    QCOMPARE(answerOf(client), QByteArray("refused seen no"));
}

void tst_CommandChannel::refusesBadInput_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("over 128 bytes") << QByteArray(200, 'x') + "\n"
                                    << QByteArray("refused Tachyline: a command is 128 bytes at most");
    QTest::newRow("not text") << QByteArray("cc \xff\xfe\n")
                              << QByteArray("refused Tachyline: a command is a line of text (UTF-8)");
}

void tst_CommandChannel::refusesBadInput()
{
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, expected);
    listenEchoing();
    QLocalSocket client;
    client.connectToServer(socketPath());
    QVERIFY(client.waitForConnected(5000));
    // The good command travels in the same write as the bad one, so the server has to find the
    // start of the next line after the fault.
    client.write(sent + "cc on\n");
    QCOMPARE(answerOf(client), expected);
    // And the client is served on.
    QCOMPARE(answerOf(client), QByteArray("ok seen cc on"));
}

void tst_CommandChannel::refusesAFlood()
{
    listenEchoing();
    QLocalSocket flooder;
    flooder.connectToServer(socketPath());
    QVERIFY(flooder.waitForConnected(5000));
    QByteArray flood;
    for (int i = 0; i < 60; ++i)
        flood += "cc +1\n";
    // Sent in one go so that the 60 commands fall within one second's count. Of these, 50 are
    // served and 10 refused, and a refused one still gets its answer line, which is why 60 answers
    // can be read.
    flooder.write(flood);
    int served = 0;
    int refused = 0;
    for (int i = 0; i < 60; ++i) {
        const QByteArray answer = answerOf(flooder);
        if (answer == "ok seen cc +1")
            ++served;
        else if (answer == "refused Tachyline: 50 commands a second at most")
            ++refused;
        else
            QFAIL(answer.constData());
    }
    QCOMPARE(served, CommandServer::commandsPerSecond);
    QCOMPARE(refused, 10);
    // Another client is not held to the first one's count.
    QLocalSocket other;
    other.connectToServer(socketPath());
    QVERIFY(other.waitForConnected(5000));
    other.write("cc on\n");
    QCOMPARE(answerOf(other), QByteArray("ok seen cc on"));
}

void tst_CommandChannel::servesEightClientsAtMost()
{
    listenEchoing();
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < CommandServer::maximumClients; ++i) {
        clients.push_back(std::make_unique<QLocalSocket>());
        clients.back()->connectToServer(socketPath());
        QVERIFY(clients.back()->waitForConnected(5000));
    }
    // A local connection is complete for the client before the server has accepted it, so the
    // count catches up only while the loop runs.
    TRY_COMPARE(server->clientCount(), CommandServer::maximumClients);
    QLocalSocket ninth;
    ninth.connectToServer(socketPath());
    QVERIFY(ninth.waitForConnected(5000));
    // The ninth connection is accepted just long enough to tell the client why, and is then closed
    // by the server, as the next check shows.
    QCOMPARE(answerOf(ninth), QByteArray("refused Tachyline: 8 clients at most; close one"));
    TRY_COMPARE(ninth.state(), QLocalSocket::UnconnectedState);
    // Every one of the eight is served; once one goes, a newcomer is.
    for (const std::unique_ptr<QLocalSocket> &client : clients) {
        client->write("cc on\n");
        QCOMPARE(answerOf(*client), QByteArray("ok seen cc on"));
    }
    clients.front()->disconnectFromServer();
    // The server learns of the closed connection in its loop. A newcomer that came before this
    // could still be counted as the ninth and be refused.
    TRY_COMPARE(server->clientCount(), CommandServer::maximumClients - 1);
    QLocalSocket newcomer;
    newcomer.connectToServer(socketPath());
    QVERIFY(newcomer.waitForConnected(5000));
    newcomer.write("cc off\n");
    QCOMPARE(answerOf(newcomer), QByteArray("ok seen cc off"));
}

void tst_CommandChannel::closesAClientThatReadsNothing()
{
    listenEchoing();
    // A plain socket, because a QLocalSocket would take the answers into its own buffer whenever
    // the loop runs, and the server's output would never back up.
    const int fd = rawConnect(socketPath());
    QVERIFY(fd >= 0);
    // Far more answers than the system's buffer and the server's allowance hold.
    const QByteArray lines = QByteArray("x\n").repeated(4096);
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i) {
        // MSG_DONTWAIT lets a full buffer fail at once instead of blocking the thread the server
        // runs in. MSG_NOSIGNAL turns writing to a closed connection into EPIPE, where SIGPIPE
        // would end the test program.
        if (::send(fd, lines.constData(), size_t(lines.size()), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno == EPIPE)
            closed = true;
        // Gives the server time to read, answer and notice the backlog. With 200 rounds of 10 ms
        // the client has at least two seconds to be closed.
        QTest::qWait(10);
        closed = closed || server->clientCount() == 0;
    }
    ::close(fd);
    QVERIFY2(closed, "a client that reads no answers is still served");
    // The loop was never held up: another client is answered at once.
    QLocalSocket other;
    other.connectToServer(socketPath());
    QVERIFY(other.waitForConnected(5000));
    other.write("cc on\n");
    QCOMPARE(answerOf(other), QByteArray("ok seen cc on"));
}

void tst_CommandChannel::takesOverAStaleSocket()
{
    // A socket file that nothing listens at, as a crashed run leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(socketPath()).constData(), sizeof address.sun_path);
    // bind creates the socket file, and closing the descriptor does not remove it. As listen was
    // never called, connecting to it is refused, which tells a stale socket from one in use.
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(socketPath()));
    listenEchoing();
    QLocalSocket client;
    client.connectToServer(socketPath());
    QVERIFY(client.waitForConnected(5000));
    client.write("cc on\n");
    QCOMPARE(answerOf(client), QByteArray("ok seen cc on"));
}

void tst_CommandChannel::refusesWhereAnotherListens()
{
    listenEchoing();
    CommandServer second;
    // A failed listen must leave the socket file alone: the connection below goes through the same
    // path and would fail if the second server had removed it.
    QVERIFY(!second.listen(socketPath()));
    QCOMPARE(second.errorString(), "another Tachyline listens at " + socketPath());
    // The first one is still there.
    QLocalSocket client;
    client.connectToServer(socketPath());
    QVERIFY(client.waitForConnected(5000));
}

void tst_CommandChannel::sendOne_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("answer");
    // The client reports the kind of answer as its result and hands on the text without the
    // leading "ok" or "refused".
    QTest::newRow("answered") << true << "cc 80" << int(CommandClient::Result::Answered) << "seen cc 80";
    QTest::newRow("refused") << true << "no" << int(CommandClient::Result::Refused) << "seen no";
    QTest::newRow("no Tachyline") << false << "cc 80" << int(CommandClient::Result::NoTachyline)
                                  << "No Tachyline is running for this user";
}

// The server answers in this thread's loop: the blocking client runs in another.
void tst_CommandChannel::sendOne()
{
    QFETCH(bool, listening);
    QFETCH(QString, command);
    QFETCH(int, result);
    QFETCH(QString, answer);
    if (listening)
        listenEchoing();
    const QProcessEnvironment environment = runtimeAt(runtime->path());
    QString heard;
    CommandClient::Result got = CommandClient::Result::Answered;
    // The lambda writes to locals of this function by reference, so they may be read only after
    // the thread has finished. The wait of 15 s is longer than the client's own 5 s, so a client
    // that times out reports that itself.
    std::unique_ptr<QThread> sender(
        QThread::create([&] { got = CommandClient::sendOne(environment, command, 5000, &heard); }));
    sender->start();
    TRY_VERIFY_WITH_TIMEOUT(sender->isFinished(), 15000);
    QCOMPARE(int(got), result);
    QVERIFY2(heard.startsWith(answer), qPrintable(heard));
}

void tst_CommandChannel::clientConnectsWhenTachylineComes()
{
    CommandClient client(runtimeAt(runtime->path()));
    QSignalSpy connected(&client, &CommandClient::raise_connected);
    QSignalSpy disconnected(&client, &CommandClient::raise_disconnected);
    QSignalSpy answers(&client, &CommandClient::raise_answer);
    // Started with nothing listening: the client keeps trying by itself, and connects once the
    // server is there without a second call of start().
    client.start();
    QVERIFY(!client.isConnected());
    QVERIFY(!client.send("cc 80")); // never kept for later
    listenEchoing();
    TRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 5000);
    QVERIFY(client.send("cc 80"));
    TRY_COMPARE(answers.count(), 1);
    QCOMPARE(answers.first().at(0).toString(), "seen cc 80");
    // The second argument of the signal tells whether the command was refused.
    QCOMPARE(answers.first().at(1).toBool(), false);
    // Tachyline goes, and comes back.
    server.reset();
    TRY_COMPARE(disconnected.count(), 1);
    QVERIFY(!client.send("cc on"));
    // The folder is kept, so the new server listens at the same path and the same client object
    // finds it again.
    server = std::make_unique<CommandServer>();
    listenEchoing();
    TRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, 5000);
}

void tst_CommandChannel::commandsGoThroughTheCore()
{
    BlockView block;
    block.attach();
    SettableClock clock;
    // The channel below is given both the cruise and the server; declared after them, it is
    // destroyed before them.
    CruiseControl cruise(block.data(), clock);
    CommandServer commands;
    QString why;
    QVERIFY(commands.listen(ChannelAddress::forThisUser(runtimeAt(runtime->path()), true, &why)));
    CommandChannel channel(cruise, commands);
    QLocalSocket client;
    client.connectToServer(socketPath());
    QVERIFY(client.waitForConnected(5000));

    // Sent before the core has had a report, a player or telemetry, so the refusal comes from the
    // core and not from the command's form.
    client.write("cc set\n");
    QCOMPARE(answerOf(client), QByteArray("refused Tachyline: not in the game"));
    cruise.report({ true, true });
    cruise.playerJoined(1, 0);
    // The speed is in metres per second: 22.0 times 3.6 is 79.2, which the answer below shows as
    // 79 km/h.
    cruise.telemetry(1, 22.0f, 0.0f, 0.0f);
    client.write("cc set\ncc accel large\nhello\n");
    QCOMPARE(answerOf(client), QByteArray("ok Tachyline: holding 79 km/h"));
    QCOMPARE(answerOf(client), QByteArray("ok Tachyline: holding 89 km/h"));
    // A line that is no command is answered with help on the commands; just its beginning is
    // compared.
    QVERIFY(answerOf(client).startsWith("refused Tachyline: cc 80 holds 80 km/h"));
    QCOMPARE(block.reading().engaged, quint8(1));
    QCOMPARE(block.reading().targetSpeed, 22.0f + CruiseControl::largeStep);
    client.write("cc off\n");
    QCOMPARE(answerOf(client), QByteArray("ok Tachyline: cruise off"));
    QCOMPARE(block.reading().engaged, quint8(0));
    // Switching off clears engaged in the block but keeps the held speed in the core, with the
    // large step still added.
    QCOMPARE(cruise.heldSpeed(), 22.0f + CruiseControl::largeStep);
}

void tst_CommandChannel::refusalsReachTheScreenOnce()
{
    BlockView block;
    block.attach();
    CruiseControl cruise(block.data());
    CommandServer commands;
    QString why;
    QVERIFY(commands.listen(ChannelAddress::forThisUser(runtimeAt(runtime->path()), true, &why)));
    CommandChannel channel(cruise, commands);
    QSignalSpy onScreen(&channel, &CommandChannel::raise_refused);
    QLocalSocket client;
    client.connectToServer(socketPath());
    QVERIFY(client.waitForConnected(5000));
    // Nothing has put the core in the game, so the three "cc on" are refused for the same reason.
    // The gap of 9 lies outside 0.8 to 4.0 and is refused for that instead, and "bogus" is no
    // command at all. The client gets five answers, the screen two.
    client.write("cc on\ncc on\ncc on\ncc follow 9\nbogus\n");
    for (int i = 0; i < 5; ++i)
        QVERIFY(answerOf(client).startsWith("refused "));
    // The same refusal once, another one too; a line that is no command is the client's alone.
    QCOMPARE(onScreen.count(), 2);
    QCOMPARE(onScreen.at(0).at(0).toString(), "Tachyline: not in the game");
    QCOMPARE(onScreen.at(1).at(0).toString(), "Tachyline: a gap of 0.8 to 4.0 s, or off");
}

// Sockets and timed waits need an event loop, which this main provides through a QCoreApplication,
// without needing a display.
QTEST_GUILESS_MAIN(tst_CommandChannel)
#include "tst_commandchannel.moc"
