// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settingoptions.h"
#include "app/settings.h"
#include "comm/simulatorendpoints.h"
#include "examplesettings.h"
#include "process/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifndef _WIN32
#    include <sys/stat.h>
#endif

// The driver's set-up as the command line, the environment and the settings
// file give it: what each option and key means, what is refused and how, what
// beats what, and where the file is looked for.
class tst_Settings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void readAndChecked_data();
    void readAndChecked();
    void whereTheFileIs_data();
    void whereTheFileIs();
    void oddFiles_data();
    void oddFiles();
    void helpFromTheTable();
    void helpNamesTheUsersFolder_data();
    void helpNamesTheUsersFolder();
    void summaryOfWhatIsUsed_data();
    void summaryOfWhatIsUsed();
    void readmeTableFromTheRows();
    void exampleFromTheRows_data();
    void exampleFromTheRows();

private:
    static QString summary(const Settings &s);
    static void write(const QString &path, const QString &text);

    std::unique_ptr<QTemporaryDir> program;
    std::unique_ptr<QTemporaryDir> config;
};

void tst_Settings::init()
{
    program = std::make_unique<QTemporaryDir>();
    config = std::make_unique<QTemporaryDir>();
    QVERIFY(program->isValid() && config->isValid());
}

// What differs from the defaults, so that a new setting leaves every other
// row as it is: "insim 31000, units mph", or "defaults".
QString tst_Settings::summary(const Settings &s)
{
    const Settings d;
    const auto names = [](const Settings &settings) {
        QStringList forward;
        for (const Settings::Endpoint &e : settings.forwardOutGauge)
            forward << e.text();
        const Settings::Units u = settings.units;
        const char *units = u == Settings::Units::Kmh ? "kmh" : u == Settings::Units::Mph ? "mph" : "game";
        return QStringList{ QStringLiteral("insim %1").arg(settings.insimPort),
            QStringLiteral("outgauge %1").arg(settings.outgaugePort),
            QStringLiteral("forward [%1]").arg(forward.join(' ')), QStringLiteral("units %1").arg(units),
            QStringLiteral("panel %1,%2").arg(settings.panelLeft).arg(settings.panelTop),
            QStringLiteral("follow %1").arg(settings.followGap),
            QStringLiteral("password '%1'").arg(settings.adminPassword) };
    };
    const QStringList mine = names(s);
    const QStringList defaults = names(d);
    QStringList differing;
    for (int i = 0; i < mine.size(); ++i) {
        if (mine.at(i) != defaults.at(i))
            differing << mine.at(i);
    }
    return differing.isEmpty() ? QStringLiteral("defaults") : differing.join(QStringLiteral(", "));
}

void tst_Settings::write(const QString &path, const QString &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// clang-format off
void tst_Settings::readAndChecked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file"); // the settings file beside the program; empty: none
    QTest::addColumn<QString>("password"); // TACHYLINE_ADMIN_PASSWORD; null: not set
    QTest::addColumn<QString>("expected"); // the settings, or the refusal (FILE: the file's path)

    const QString defaults = "defaults"; // nothing differs from Settings()
    const QString usage = "\nUsage: tachyline [options]; tachyline --help says which";
    const QString notAPort = "is not a port (a number from 1 to 65535)";
    const QString notHostPort = "is not HOST:PORT (an address such as 127.0.0.1, and a port from 1 to 65535)";
    const QString outside = "puts a button outside the screen's 0..200: the left at most 160, the top at most 178";

    QTest::newRow("nothing: as ever") << QStringList() << QString() << QString() << defaults;
    QTest::newRow("ports") << QStringList{ "--insim-port", "31000", "--outgauge-port=31001" } << QString() << QString()
        << "insim 31000, outgauge 31001";
    QTest::newRow("forward, twice") << QStringList{ "--forward-outgauge", "127.0.0.1:30001", "--forward-outgauge", "localhost:30002" } << QString() << QString()
        << "forward [127.0.0.1:30001 127.0.0.1:30002]";
    QTest::newRow("forward, IPv6") << QStringList{ "--forward-outgauge", "[::1]:30001" } << QString() << QString()
        << "forward [[::1]:30001]";
    QTest::newRow("mph") << QStringList{ "--units", "mph" } << QString() << QString()
        << "units mph";
    QTest::newRow("the game's unit") << QStringList{ "--units", "GAME" } << QString() << QString()
        << "units game";
    QTest::newRow("the panel at the far corner") << QStringList{ "--panel-position", "160,178" } << QString() << QString()
        << "panel 160,178";

    QTest::newRow("an unknown option") << QStringList{ "--bogus" } << QString() << QString() << "tachyline: Unknown option 'bogus'." + usage;
    QTest::newRow("a word that is no option") << QStringList{ "29999" } << QString() << QString() << "tachyline: \"29999\" is no option" + usage;
    QTest::newRow("a missing value") << QStringList{ "--insim-port" } << QString() << QString() << "tachyline: Missing value after '--insim-port'." + usage;
    QTest::newRow("port 0") << QStringList{ "--insim-port", "0" } << QString() << QString() << "tachyline: --insim-port: \"0\" " + notAPort + usage;
    QTest::newRow("port 65535, the highest") << QStringList{ "--insim-port", "65535", "--outgauge-port", "1" } << QString() << QString()
        << "insim 65535, outgauge 1";
    QTest::newRow("following at 2 s") << QStringList{ "--follow-gap", "2" } << QString() << QString() << "follow 2";
    QTest::newRow("following at 0.8 s, the shortest") << QStringList{ "--follow-gap", "0.8" } << QString() << QString() << "follow 0.8";
    QTest::newRow("following at 4 s, the longest") << QStringList{ "--follow-gap=4.0" } << QString() << QString() << "follow 4";
    QTest::newRow("following from the file") << QStringList() << "follow-gap = 1.5\n" << QString() << "follow 1.5";
    QTest::newRow("following off") << QStringList{ "--follow-gap", "off" } << QString() << QString() << "defaults";
    QTest::newRow("following off on the command line, over the file's") << QStringList{ "--follow-gap=OFF" } << "follow-gap = 2\n" << QString() << "defaults";
    QTest::newRow("following off in the file") << QStringList() << "follow-gap = off\n" << QString() << "defaults";
    const QString notAGap = "is not a time gap (0.8 to 4.0 seconds, or off)";
    QTest::newRow("following at 0.7 s") << QStringList{ "--follow-gap", "0.7" } << QString() << QString() << "tachyline: --follow-gap: \"0.7\" " + notAGap + usage;
    QTest::newRow("following at 4.1 s") << QStringList{ "--follow-gap", "4.1" } << QString() << QString() << "tachyline: --follow-gap: \"4.1\" " + notAGap + usage;
    QTest::newRow("following at 0 s") << QStringList{ "--follow-gap", "0" } << QString() << QString() << "tachyline: --follow-gap: \"0\" " + notAGap + usage;
    QTest::newRow("following at no number") << QStringList() << "follow-gap = close\n" << QString() << "tachyline: FILE:1: follow-gap: \"close\" " + notAGap;
    QTest::newRow("port 65536") << QStringList{ "--outgauge-port", "65536" } << QString() << QString() << "tachyline: --outgauge-port: \"65536\" " + notAPort + usage;
    QTest::newRow("port abc") << QStringList{ "--insim-port", "abc" } << QString() << QString() << "tachyline: --insim-port: \"abc\" " + notAPort + usage;
    QTest::newRow("forward without a port") << QStringList{ "--forward-outgauge", "127.0.0.1" } << QString() << QString() << "tachyline: --forward-outgauge: \"127.0.0.1\" " + notHostPort + usage;
    QTest::newRow("forward to no address") << QStringList{ "--forward-outgauge", "dashboard:30001" } << QString() << QString() << "tachyline: --forward-outgauge: \"dashboard:30001\" " + notHostPort + usage;
    QTest::newRow("forward to port 0") << QStringList{ "--forward-outgauge", "127.0.0.1:0" } << QString() << QString() << "tachyline: --forward-outgauge: \"127.0.0.1:0\" " + notHostPort + usage;
    QTest::newRow("an unknown unit") << QStringList{ "--units", "kph" } << QString() << QString() << "tachyline: --units: \"kph\" is not kmh, mph or game" + usage;
    QTest::newRow("the panel too far right") << QStringList{ "--panel-position", "161,20" } << QString() << QString() << "tachyline: --panel-position: 161,20 " + outside + usage;
    QTest::newRow("the panel too low") << QStringList{ "--panel-position", "20,179" } << QString() << QString() << "tachyline: --panel-position: 20,179 " + outside + usage;
    QTest::newRow("the panel left of the screen") << QStringList{ "--panel-position", "-1,20" } << QString() << QString() << "tachyline: --panel-position: -1,20 " + outside + usage;
    QTest::newRow("the panel half given") << QStringList{ "--panel-position", "20" } << QString() << QString() << "tachyline: --panel-position: \"20\" is not LEFT,TOP (two whole numbers)" + usage;
    QTest::newRow("a named file that is not there") << QStringList{ "--config", "/no/such/tachyline.ini" } << QString() << QString() << "tachyline: /no/such/tachyline.ini: no such file";

    const QString everything = "insim-port = 31000\noutgauge-port = 31001\nforward-outgauge = 127.0.0.1:1, 127.0.0.1:2\n"
                               "units = mph\npanel-position = 30,40\nadmin-password = fromfile\n";
    QTest::newRow("the file: every key") << QStringList() << everything << QString()
        << "insim 31000, outgauge 31001, forward [127.0.0.1:1 127.0.0.1:2], units mph, panel 30,40, password 'fromfile'";
    QTest::newRow("the command line beats the file") << QStringList{ "--insim-port", "32000", "--units", "game" } << everything << QString()
        << "insim 32000, outgauge 31001, forward [127.0.0.1:1 127.0.0.1:2], units game, panel 30,40, password 'fromfile'";
    QTest::newRow("the command line's targets replace the file's") << QStringList{ "--forward-outgauge", "127.0.0.1:3" } << everything << QString()
        << "insim 31000, outgauge 31001, forward [127.0.0.1:3], units mph, panel 30,40, password 'fromfile'";
    QTest::newRow("the environment beats the file") << QStringList() << everything << "fromenv"
        << "insim 31000, outgauge 31001, forward [127.0.0.1:1 127.0.0.1:2], units mph, panel 30,40, password 'fromenv'";
    QTest::newRow("the file: an unknown key") << QStringList() << "insim-port = 31000\ncolour = red\n" << QString() << "tachyline: FILE:2: colour: no such setting";
    QTest::newRow("the file: a bad value") << QStringList() << "insim-port = abc\n" << QString() << "tachyline: FILE:1: insim-port: \"abc\" " + notAPort;
    QTest::newRow("the file: a bad target") << QStringList() << "forward-outgauge = 127.0.0.1:1, nowhere\n" << QString() << "tachyline: FILE:1: forward-outgauge: \"nowhere\" " + notHostPort;
    // Forwarding that would loop, repeat itself or run the program out of sockets.
    const QString ownPort = "is Tachyline's own telemetry port: every datagram would come back to it";
    for (const char *target : { "127.0.0.1:30000", "localhost:30000", "0.0.0.0:30000", "[::ffff:127.0.0.1]:30000" })
        QTest::addRow("forward to the own port as %s", target) << QStringList{ "--forward-outgauge", target } << QString() << QString()
            << QString("tachyline: --forward-outgauge: \"%1\" %2").arg(target, ownPort) + usage;
    QTest::newRow("forward to the own port, moved") << QStringList{ "--outgauge-port", "30005", "--forward-outgauge", "127.0.0.1:30005" } << QString() << QString()
        << "tachyline: --forward-outgauge: \"127.0.0.1:30005\" " + ownPort + usage;
    QTest::newRow("forward to the own port, moved in the file") << QStringList{ "--forward-outgauge", "127.0.0.1:30005" } << "outgauge-port = 30005\n" << QString()
        << "tachyline: --forward-outgauge: \"127.0.0.1:30005\" " + ownPort + usage;
    QTest::newRow("forward to the own port, in the file") << QStringList() << "\nforward-outgauge = 127.0.0.1:30001, localhost:30000\n" << QString()
        << "tachyline: FILE:2: forward-outgauge: \"localhost:30000\" " + ownPort;
    QTest::newRow("forward to 30000, the telemetry moved away") << QStringList{ "--outgauge-port", "30005", "--forward-outgauge", "127.0.0.1:30000" } << QString() << QString()
        << "outgauge 30005, forward [127.0.0.1:30000]";
    QTest::newRow("forward to another loopback address's 30000") << QStringList{ "--forward-outgauge", "127.0.0.2:30000,[::1]:30000" } << QString() << QString()
        << "forward [127.0.0.2:30000 [::1]:30000]";
    QTest::newRow("forward to another computer's 30000") << QStringList{ "--forward-outgauge", "192.168.1.20:30000" } << QString() << QString()
        << "forward [192.168.1.20:30000]";
    QTest::newRow("forward to no address at all") << QStringList{ "--forward-outgauge", "0.0.0.0:30001" } << QString() << QString()
        << "tachyline: --forward-outgauge: \"0.0.0.0:30001\" names no address to send to (this computer is 127.0.0.1)" + usage;
    QTest::newRow("forward twice, two options") << QStringList{ "--forward-outgauge", "127.0.0.1:30001", "--forward-outgauge", "127.0.0.1:30001" } << QString() << QString()
        << "tachyline: --forward-outgauge: \"127.0.0.1:30001\" names 127.0.0.1:30001 a second time" + usage;
    QTest::newRow("forward twice, by other names") << QStringList{ "--forward-outgauge", "127.0.0.1:30001,[::ffff:127.0.0.1]:30001" } << QString() << QString()
        << "tachyline: --forward-outgauge: \"[::ffff:127.0.0.1]:30001\" names 127.0.0.1:30001 a second time" + usage;
    QTest::newRow("forward twice, in the file") << QStringList() << "forward-outgauge = localhost:30001, 127.0.0.1:30001\n" << QString()
        << "tachyline: FILE:1: forward-outgauge: \"127.0.0.1:30001\" names 127.0.0.1:30001 a second time";
    QStringList sixteen;
    for (int port = 30001; port <= 30016; ++port)
        sixteen << QString("127.0.0.1:%1").arg(port);
    QTest::newRow("forward to 16") << QStringList{ "--forward-outgauge", sixteen.join(',') } << QString() << QString()
        << "forward [" + sixteen.join(' ') + "]";
    QTest::newRow("forward to 17") << QStringList{ "--forward-outgauge", sixteen.join(','), "--forward-outgauge", "127.0.0.1:30017" } << QString() << QString()
        << "tachyline: --forward-outgauge: 17 targets: at most 16" + usage;

    // A single value given twice: which one was meant?
    QTest::newRow("an option twice") << QStringList{ "--insim-port", "31000", "--insim-port", "31001" } << QString() << QString()
        << "tachyline: --insim-port: given more than once" + usage;
    QTest::newRow("--config twice") << QStringList{ "--config", "a.ini", "--config=b.ini" } << QString() << QString()
        << "tachyline: --config: given more than once" + usage;
    QTest::newRow("--config naming nothing") << QStringList{ "--config", "" } << QString() << QString() << "tachyline: --config \"\": no such file";

    // The file's lines: each one a setting, a comment or blank; anything else is named.
    QTest::newRow("the file: a line without =") << QStringList() << "units = mph\ninsim-port 30001\n" << QString()
        << "tachyline: FILE:2: not KEY = VALUE (there is no = on this line)";
    QTest::newRow("the file: no key") << QStringList() << " = 30001\n" << QString()
        << "tachyline: FILE:1: not KEY = VALUE (there is no key before the =)";
    QTest::newRow("the file: a key twice") << QStringList() << "insim-port = 31000\n; mine\ninsim-port = 31001\n" << QString()
        << "tachyline: FILE:3: insim-port: set already on line 1";
    QTest::newRow("the file: a section") << QStringList() << "[tachyline]\ninsim-port = 31000\n" << QString()
        << "tachyline: FILE:1: a [section] heading: the settings have none, but [General]";
    QTest::newRow("the file: binary") << QStringList() << QString::fromLatin1("\x7f" "ELF\x02\x01\x01", 7) + QChar(0) + "insim-port=1" << QString()
        << "tachyline: FILE: not a text file (settings are KEY = VALUE lines)";
    QTest::newRow("the file: a value with an inline comment") << QStringList() << "insim-port = 31000 ; mine\n" << QString()
        << "tachyline: FILE:1: insim-port: \"31000 ; mine\" " + notAPort;
    QTest::newRow("the file: as Windows' Notepad saves it") << QStringList() << QString(QChar(0xfeff)) + "; Tachyline\r\n[General]\r\n\r\n# ports\r\ninsim-port = 31000\r\nunits=mph\r\n" << QString()
        << "insim 31000, units mph";
    QTest::newRow("the file: empty") << QStringList() << "\n" << QString() << defaults;

    // The password exactly as written, or refused without being shown.
    QTest::newRow("password: commas and spaces") << QStringList() << "admin-password = pa, ss\n" << QString()
        << "password 'pa, ss'";
    QTest::newRow("password: a semicolon") << QStringList() << "admin-password = pa;ss\n" << QString()
        << "password 'pa;ss'";
    QTest::newRow("password: a backslash and quotes") << QStringList() << "admin-password = \"p\\as=s\"\n" << QString()
        << "password '\"p\\as=s\"'";
    QTest::newRow("password: 16 characters") << QStringList() << "admin-password = 0123456789abcdef\n" << QString()
        << "password '0123456789abcdef'";
    QTest::newRow("password: 17 characters") << QStringList() << "admin-password = 0123456789abcdefg\n" << QString()
        << "tachyline: FILE:1: admin-password: longer than the 16 characters the simulator takes";
    QTest::newRow("password: beyond Latin-1") << QStringList() << QString("admin-password = pa") + QChar(0x20ac) + "ss\n" << QString()
        << "tachyline: FILE:1: admin-password: a character the simulator cannot take (letters, digits and the signs of Latin-1 only)";
    QTest::newRow("password: the environment's too long") << QStringList() << QString() << "0123456789abcdefg"
        << "tachyline: TACHYLINE_ADMIN_PASSWORD: longer than the 16 characters the simulator takes";
    QTest::newRow("password: the environment's, empty") << QStringList() << "admin-password = fromfile\n" << ""
        << "defaults";
    QTest::newRow("the file: the panel outside") << QStringList() << "panel-position = 190,10\n" << QString() << "tachyline: FILE:1: panel-position: 190,10 " + outside;
}
// clang-format on

void tst_Settings::readAndChecked()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QString, expected);

    const QString path = QDir(program->path()).filePath("tachyline.ini");
    if (!file.isEmpty())
        write(path, file);
    QProcessEnvironment environment;
    if (!password.isNull())
        environment.insert("TACHYLINE_ADMIN_PASSWORD", password);
    Settings settings;
    const Settings::Outcome outcome = settings.readFrom(
        QStringList("/somewhere/tachyline") + arguments, environment, { program->path(), config->path() });
    const bool refused = expected.startsWith("tachyline: ");
    QCOMPARE(outcome.kind, refused ? Settings::Outcome::Refuse : Settings::Outcome::Run);
    // A refused set-up ends the program before anything starts, with its own code.
    QCOMPARE(outcome.exitCode(), refused ? 2 : 0);
    QCOMPARE(refused ? outcome.refusal : summary(settings), QString(expected).replace("FILE", path));
}

// clang-format off
void tst_Settings::whereTheFileIs_data()
{
    QTest::addColumn<bool>("besideProgram");
    QTest::addColumn<bool>("inConfig");
    QTest::addColumn<bool>("named");
    QTest::addColumn<int>("port"); // from the file read: 1 beside the program, 2 in the folder, 3 named

    QTest::newRow("none: as ever") << false << false << false << 29999;
    QTest::newRow("in the user's configuration folder") << false << true << false << 2;
    QTest::newRow("beside the program, as from a zip") << true << false << false << 1;
    QTest::newRow("beside the program beats the folder") << true << true << false << 1;
    QTest::newRow("the one named beats both") << true << true << true << 3;
}
// clang-format on

void tst_Settings::whereTheFileIs()
{
    QFETCH(bool, besideProgram);
    QFETCH(bool, inConfig);
    QFETCH(bool, named);
    QFETCH(int, port);

    if (besideProgram)
        write(QDir(program->path()).filePath("tachyline.ini"), "insim-port = 1\n");
    if (inConfig)
        write(QDir(config->path()).filePath("tachyline.ini"), "insim-port = 2\n");
    QTemporaryDir elsewhere;
    const QString namedFile = elsewhere.filePath("mine.ini");
    QStringList arguments("tachyline");
    if (named) {
        write(namedFile, "insim-port = 3\n");
        arguments << "--config" << namedFile;
    }
    Settings settings;
    QCOMPARE(settings.readFrom(arguments, QProcessEnvironment(), { program->path(), config->path() }).kind,
        Settings::Outcome::Run);
    QCOMPARE(int(settings.insimPort), port);
}

// clang-format off
void tst_Settings::oddFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal"); // FILE: the file's path

    QTest::newRow("a folder") << "folder" << "tachyline: FILE: not a plain file";
    // Read as a file, a pipe would wait for a writer for ever.
    QTest::newRow("a pipe") << "pipe" << "tachyline: FILE: not a plain file";
    QTest::newRow("larger than a settings file") << "large" << "tachyline: FILE: larger than 64 KiB: not a settings file";
    // Beside the program, where nothing names it: a link to nowhere is no default.
    QTest::newRow("a link that leads nowhere") << "dangling" << "tachyline: FILE: no such file";
}
// clang-format on

// A settings file that is something else is refused at once, never read for ever.
void tst_Settings::oddFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);

    QString path = QDir(config->path()).filePath("odd.ini");
    QStringList arguments{ "tachyline", "--config", path };
    if (kind == "dangling") {
#ifdef _WIN32
        QSKIP("a link on Windows is a shortcut, a file of its own");
#endif
        path = QDir(program->path()).filePath("tachyline.ini");
        arguments = QStringList("tachyline");
        QVERIFY(QFile::link(QDir(program->path()).filePath("gone.ini"), path));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == "pipe") {
#ifdef _WIN32
        QSKIP("no named pipes in the file system on Windows");
#else
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    } else {
        const int overLimit = int(SettingsFile::maximumSize) + 1024;
        write(path, "; " + QString(overLimit, 'x') + "\n");
    }
    Settings settings;
    const Settings::Outcome outcome
        = settings.readFrom(arguments, QProcessEnvironment(), { program->path(), config->path() });
    QCOMPARE(outcome.kind, Settings::Outcome::Refuse);
    QCOMPARE(outcome.refusal, QString(refusal).replace("FILE", path));
}

// The help lists every option the command line takes, with the defaults the
// program really has, and a refused help request is no such thing.
void tst_Settings::helpFromTheTable()
{
    const QString help
        = Settings::helpText({ program->path(), config->path() }).simplified(); // as one line, however it wraps
    for (const char *option : { "--insim-port <port>", "--outgauge-port <port>", "--forward-outgauge <host:port>",
             "--units <unit>", "--panel-position <left,top>", "--config <file>" })
        QVERIFY2(help.contains(QLatin1String(option)), option);
    QVERIFY(help.contains(QStringLiteral("(1 to 65535; default %1).").arg(LFSComm::insimPort)));
    QVERIFY(help.contains(QStringLiteral("(1 to 65535; default %1).").arg(LFSComm::outgaugePort)));
    QVERIFY(help.contains(QStringLiteral("(LEFT 0 to 160, TOP 0 to 178; default %1,%2).")
                              .arg(PanelLayout::defaultLeft)
                              .arg(PanelLayout::defaultTop)));
    QVERIFY(help.contains(QLatin1String("(kmh, mph or game; default kmh).")));
    QVERIFY(help.contains(QLatin1String("(0.8 to 4.0 seconds, or off; default off).")));
    QVERIFY(help.contains(QLatin1String("admin-password, which the environment's TACHYLINE_ADMIN_PASSWORD overrides")));
    QVERIFY(!help.contains(QLatin1String("--admin-password")));

    Settings settings;
    const Settings::Outcome outcome
        = settings.readFrom({ "tachyline", "--help" }, QProcessEnvironment(), { program->path(), config->path() });
    QCOMPARE(outcome.kind, Settings::Outcome::ShowHelp);
    QCOMPARE(outcome.exitCode(), 0);
}

void tst_Settings::helpNamesTheUsersFolder_data()
{
    QTest::addColumn<QString>("folder"); // HOME: the user's home
    QTest::addColumn<QString>("shown");

    QTest::newRow("in the home") << "HOME/.config/tachyline"
                                 << "~/.config/tachyline/";
    QTest::newRow("as the system finds it, with a slash to spare") << "HOME/.config/tachyline/"
                                                                   << "~/.config/tachyline/";
    QTest::newRow("outside the home") << "/etc/xdg/tachyline"
                                      << "/etc/xdg/tachyline/";
    QTest::newRow("a folder whose name begins as the home's") << "HOMEx/tachyline"
                                                              << "HOMEx/tachyline/";
    QTest::newRow("none found") << ""
                                << "the user's configuration folder";
}

// --help says where the file is looked for as a user writes it here.
void tst_Settings::helpNamesTheUsersFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, shown);
    const QString home = QDir::homePath();
    const Settings::Places places{ program->path(), folder.replace("HOME", home) };
    const QString expected = QDir::toNativeSeparators(shown.replace("HOME", home));
    QCOMPARE(places.shownConfigDirectory(), expected);
    QVERIFY2(Settings::helpText(places).simplified().contains(
                 QStringLiteral("(default tachyline.ini beside the program, else in %1).").arg(expected)),
        qPrintable(Settings::helpText(places)));
}

void tst_Settings::summaryOfWhatIsUsed_data()
{
    QTest::addColumn<QString>("fileText"); // in the per-user folder; none when null
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("summary"); // FILE: the file's path

    const QString defaults = "; InSim on 127.0.0.1:29999, OutGauge on 127.0.0.1:30000.";
    QTest::newRow("nothing") << QString() << QStringList() << "No settings file" + defaults;
    QTest::newRow("a file that changes nothing") << "; nothing\n" << QStringList() << "Settings from FILE" + defaults;
    QTest::newRow("the file's InSim port")
        << "insim-port = 29998\n"
        << QStringList() << "Settings from FILE; InSim on 127.0.0.1:29998, OutGauge on 127.0.0.1:30000.";
    QTest::newRow("the command line's OutGauge port over the file's")
        << "outgauge-port = 31000\n"
        << QStringList{ "--outgauge-port", "32000" }
        << "Settings from FILE; InSim on 127.0.0.1:29999, OutGauge on 127.0.0.1:32000.";
}

// The one line the program starts with.
void tst_Settings::summaryOfWhatIsUsed()
{
    QFETCH(QString, fileText);
    QFETCH(QStringList, arguments);
    QFETCH(QString, summary);

    const QString path = QDir(config->path()).filePath("tachyline.ini");
    if (!fileText.isNull())
        write(path, fileText);
    Settings settings;
    const Settings::Outcome outcome = settings.readFrom(
        QStringList{ "tachyline" } + arguments, QProcessEnvironment(), { program->path(), config->path() });
    QCOMPARE(outcome.kind, Settings::Outcome::Run);
    QCOMPARE(settings.summary(), summary.replace("FILE", QDir::toNativeSeparators(path)));
}

// The README's option table says what the rows say: every option of the
// command line, what it takes and its default, word for word; nothing else.
void tst_Settings::readmeTableFromTheRows()
{
#ifdef Q_OS_WIN
    QSKIP("the README is compared by the Linux builds, with the same table");
#endif
    QFile readme(QStringLiteral(TACHYLINE_README));
    QVERIFY2(readme.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(readme.errorString()));
    // | `--key VALUE` | meaning | values | default |, a \| inside a cell being part of it.
    const QRegularExpression cellEdge(QStringLiteral("\\s*(?<!\\\\)\\|\\s*"));
    QMap<QString, QStringList> table;
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("| `--")) || line.startsWith(QLatin1String("| `--help`")))
            continue;
        QStringList cells = line.split(cellEdge);
        if (cells.size() != 6) // the empty ends, and four cells
            continue; // another table's (the pedal program's has three columns)
        cells = cells.mid(1, 4);
        for (QString &cell : cells)
            cell.replace(QLatin1String("\\|"), QLatin1String("|")).remove(QLatin1Char('`'));
        const QString key = cells.at(0).section(QLatin1Char(' '), 0, 0).mid(2);
        QVERIFY2(!table.contains(key), qPrintable(key + " twice"));
        table.insert(key, cells);
    }

    QStringList keys;
    for (const SettingOptions::OptionRow &row : SettingOptions::optionRows()) {
        if (!(row.sources & SettingOptions::CommandLine))
            continue;
        keys << row.key;
        QVERIFY2(table.contains(row.key), qPrintable(row.key + " is not in the README's table"));
        QCOMPARE(table.value(row.key).at(2), row.values);
        QCOMPARE(table.value(row.key).at(3), row.defaultValue);
    }
    QStringList documented = table.keys();
    std::sort(keys.begin(), keys.end());
    QCOMPARE(documented, keys);
}

void tst_Settings::exampleFromTheRows_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("the example that ships") << QStringLiteral(TACHYLINE_PACKAGING "/examples/tachyline.ini.example");
}

// The example settings file has every key a file may hold, each at the
// default the rows give, or a sample where they give none; with every ; taken
// off it is read as it stands, and without the samples it changes nothing.
void tst_Settings::exampleFromTheRows()
{
    QFETCH(QString, path);
    ExampleSettings example;
    QString why;
    QVERIFY2(example.read(path, &why), qPrintable(why));
    QStringList keys;
    for (const SettingOptions::OptionRow &row : SettingOptions::optionRows()) {
        if (!(row.sources & SettingOptions::File))
            continue;
        keys << row.key;
        for (const ExampleSettings::Line &line : example.lines()) {
            if (line.key != row.key)
                continue;
            const bool hasDefault = row.defaultValue != QLatin1String("none");
            QVERIFY2(line.sample != hasDefault, qPrintable(row.key + ": a sample or a default, as the rows say"));
            if (hasDefault)
                QCOMPARE(line.value, row.defaultValue);
        }
    }
    keys.sort();
    QCOMPARE(example.keys(), keys);

    for (const bool withSamples : { false, true }) {
        const QString copy = QDir(config->path()).filePath("tachyline.ini");
        write(copy, example.uncommented(withSamples));
        Settings settings;
        const Settings::Outcome outcome
            = settings.readFrom({ "tachyline" }, QProcessEnvironment(), { program->path(), config->path() });
        QVERIFY2(outcome.kind == Settings::Outcome::Run, qPrintable(outcome.refusal));
        QCOMPARE(settings.file, copy);
        if (!withSamples)
            QCOMPARE(summary(settings), QStringLiteral("defaults"));
    }
}

QTEST_GUILESS_MAIN(tst_Settings) // the help text asks the application for its name
#include "tst_settings.moc"
