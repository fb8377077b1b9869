// SPDX-License-Identifier: GPL-3.0-or-later
#include "examplesettings.h"
#include "pedal/pedalplatform.h"
#include "pedal/pedalsettings.h"
#ifdef Q_OS_WIN
#    include "pedal/joystickpedal.h"
#    include "pedal/vjoypedal.h"
#else
#    include "pedal/evdevpedal.h"
#endif

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The pedal program's set-up, as rows: the command line, the settings file
// (named, beside the program or in the user's folder) and the environment,
// in that order of precedence; every refusal names what it refuses, and
// nothing starts (exit code 2).
class tst_PedalSettings : public QObject
{
    Q_OBJECT

private slots:
    void reading_data();
    void reading();
    void helpFromTheTable();
    void exampleFromTheTable();
    void readmeTableFromTheRows();
};

namespace {
// Axes as this system's pedal classes name them.
QString axisName(int code)
{
#ifdef Q_OS_WIN
    return JoystickPedal::axisName(code);
#else
    return EvdevPedal::axisName(code);
#endif
}

QString vjoyAxisName(int usage)
{
#ifdef Q_OS_WIN
    return VJoyPedal::axisName(usage);
#else
    return QString::number(usage); // no vJoy here
#endif
}

// What differs from the defaults, in a line; "defaults" when nothing does.
QString differences(const PedalSettings &s)
{
    const PedalSettings defaults;
    QStringList parts;
    if (s.pedal != defaults.pedal)
        parts << "pedal " + s.pedal;
    if (s.pedalAxis != defaults.pedalAxis)
        parts << "axis " + axisName(s.pedalAxis);
    if (s.pedalInverted)
        parts << "inverted";
    if (s.dryRun)
        parts << "dry run";
    if (s.list)
        parts << "list";
    if (s.log != defaults.log)
        parts << "log " + s.log;
    if (s.blockName != defaults.blockName)
        parts << "block " + s.blockName;
    for (const ButtonBinding &b : s.buttons)
        parts << QStringLiteral("%1 %2:%3")
                     .arg(ButtonBinding::actionName(b.action), b.device, PedalPlatform::buttonName(b.button));
    if (s.vjoyDevice != defaults.vjoyDevice || s.vjoyAxis != defaults.vjoyAxis)
        parts << QStringLiteral("vjoy %1 %2").arg(s.vjoyDevice).arg(vjoyAxisName(s.vjoyAxis));
    return parts.isEmpty() ? QStringLiteral("defaults") : parts.join(QStringLiteral(", "));
}
} // namespace

// clang-format off
void tst_PedalSettings::reading_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("file"); // beside the program; empty: none
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("expected"); // what differs, or the refusal

    const QString usage = "\nUsage: tachyline-pedal [options]; tachyline-pedal --help says which";
    // Axes by this system's names: the third and the sixth.
    const QString third = axisName(2);
    const QString sixth = axisName(5);
    const QString notAnAxis = "is not an axis (a name such as " + PedalPlatform::defaultPedalAxis() + ", or its number)";
    QTest::newRow("nothing") << QStringList() << QString() << QStringList() << "defaults";
    QTest::newRow("a pedal and its axis") << QStringList{ "--pedal", "wheel", "--pedal-axis", third, "--pedal-invert" } << QString() << QStringList()
        << "pedal wheel, axis " + third + ", inverted";
#ifdef Q_OS_LINUX
    QTest::newRow("an axis by number") << QStringList{ "--pedal-axis=2" } << QString() << QStringList() << "axis ABS_Z";
#endif
    QTest::newRow("a dry run, logged") << QStringList{ "--dry-run", "--log", "run.csv" } << QString() << QStringList() << "dry run, log run.csv";
    QTest::newRow("the list") << QStringList{ "--list" } << QString() << QStringList() << "list";
    QTest::newRow("another block") << QStringList{ "--block", "TACHYL_TEST" } << QString() << QStringList() << "block TACHYL_TEST";
    QTest::newRow("from the file") << QStringList() << "pedal = /dev/input/event5\npedal-axis = " + sixth + "\npedal-invert = yes\nlog = pedal.csv\n" << QStringList()
        << "pedal /dev/input/event5, axis " + sixth + ", inverted, log pedal.csv";
    QTest::newRow("from the environment") << QStringList() << QString() << QStringList{ "TACHYLINE_PEDAL=/dev/input/event7", "TACHYLINE_PEDAL_INVERT=no" }
        << "pedal /dev/input/event7";
    QTest::newRow("the environment over the file") << QStringList() << "pedal = /dev/input/event5\n" << QStringList{ "TACHYLINE_PEDAL=/dev/input/event7" }
        << "pedal /dev/input/event7";
    QTest::newRow("the command line over both") << QStringList{ "--pedal", "/dev/input/event9" } << "pedal = /dev/input/event5\n" << QStringList{ "TACHYLINE_PEDAL=/dev/input/event7" }
        << "pedal /dev/input/event9";
    QTest::newRow("inverted in the file, not on the command line: stays inverted") << QStringList() << "pedal-invert = true\n" << QStringList() << "inverted";

    QTest::newRow("no such axis") << QStringList{ "--pedal-axis", "ABS_FOO" } << QString() << QStringList()
        << "tachyline-pedal: --pedal-axis: \"ABS_FOO\" " + notAnAxis + usage;
    QTest::newRow("no such axis in the file") << QStringList() << "pedal-axis = 99\n" << QStringList()
        << "tachyline-pedal: FILE:1: pedal-axis: \"99\" " + notAnAxis;
    QTest::newRow("neither yes nor no") << QStringList() << "pedal-invert = maybe\n" << QStringList()
        << "tachyline-pedal: FILE:1: pedal-invert: \"maybe\" is neither yes nor no";
    QTest::newRow("a dry run in the file: the command line's alone") << QStringList() << "dry-run = yes\n" << QStringList()
        << "tachyline-pedal: FILE:1: dry-run: no such setting";
    QTest::newRow("a block's name with a slash") << QStringList{ "--block", "../etc/passwd" } << QString() << QStringList()
        << "tachyline-pedal: --block: \"../etc/passwd\" is not a block's name (letters, digits and signs, no slashes)" + usage;
    QTest::newRow("an empty log") << QStringList{ "--log", "" } << QString() << QStringList()
        << "tachyline-pedal: --log: names no file" + usage;
    QTest::newRow("given twice") << QStringList{ "--pedal", "a", "--pedal", "b" } << QString() << QStringList()
        << "tachyline-pedal: --pedal: given more than once" + usage;
    QTest::newRow("a list and a dry run") << QStringList{ "--list", "--dry-run" } << QString() << QStringList()
        << "tachyline-pedal: --list and --dry-run: one or the other" + usage;
    QTest::newRow("an unknown option") << QStringList{ "--brake" } << QString() << QStringList()
        << "tachyline-pedal: Unknown option 'brake'." + usage;
    QTest::newRow("a bad value in the environment") << QStringList() << QString() << QStringList{ "TACHYLINE_PEDAL_AXIS=pedal" }
        << "tachyline-pedal: TACHYLINE_PEDAL_AXIS: \"pedal\" " + notAnAxis;
    // The driver's buttons, each DEVICE:BUTTON, the button after the last colon.
#ifdef Q_OS_WIN
    const QString wheel = "2";
    const QString first = "5", second = "6", named = "7", fourth = "8";
    const QString notAButton = "1:33";
    const QString form = "a joystick's number, 1 to 16, and a button's, 1 to 32: 1:5; --list shows them";
#else
    const QString wheel = "/dev/input/by-path/pci-0000:00:14.0-usb-0:2:1.0-event-joystick";
    const QString first = "BTN_TRIGGER_HAPPY5", second = "BTN_TRIGGER_HAPPY6", named = "BTN_THUMB", fourth = "292";
    const QString notAButton = "wheel:ABS_X";
    const QString form = "an input device, /dev/input/by-id/... best, and a button by its kernel name, BTN_TRIGGER_HAPPY5, or number; --list shows them";
#endif
    const QString fourthName = PedalPlatform::buttonName(*PedalPlatform::buttonCode(fourth));
    QTest::newRow("every button, a device with colons") << QStringList{ "--set-button", wheel + ":" + first, "--resume-button", wheel + ":" + second, "--off-button", wheel + ":" + named, "--follow-button", wheel + ":" + fourth }
        << QString() << QStringList()
        << "Set/Coast " + wheel + ":" + first + ", Resume/Accel " + wheel + ":" + second + ", Off " + wheel + ":" + named + ", Follow " + wheel + ":" + fourthName;
    QTest::newRow("buttons from the file and the environment") << QStringList() << "off-button = " + wheel + ":" + first + "\n" << QStringList{ "TACHYLINE_PEDAL_SET_BUTTON=" + wheel + ":" + second }
        << "Off " + wheel + ":" + first + ", Set/Coast " + wheel + ":" + second;
    QTest::newRow("the command line's button over the file's") << QStringList{ "--set-button", wheel + ":" + second } << "set-button = " + wheel + ":" + first + "\n" << QStringList()
        << "Set/Coast " + wheel + ":" + second;
    QTest::newRow("no button") << QStringList{ "--set-button", wheel } << QString() << QStringList()
        << "tachyline-pedal: --set-button: \"" + wheel + "\" is not DEVICE:BUTTON (" + form + ")" + usage;
    QTest::newRow("no device") << QStringList{ "--off-button", ":" + first } << QString() << QStringList()
        << "tachyline-pedal: --off-button: \":" + first + "\" is not DEVICE:BUTTON (" + form + ")" + usage;
    QTest::newRow("not a button") << QStringList{ "--follow-button", notAButton } << QString() << QStringList()
        << "tachyline-pedal: --follow-button: \"" + notAButton + "\" is not DEVICE:BUTTON (" + form + ")" + usage;
    QTest::newRow("two actions on one button") << QStringList{ "--set-button", wheel + ":" + first, "--off-button", wheel + ":" + first } << QString() << QStringList()
        << "tachyline-pedal: Set/Coast and Off are bound to one button, " + wheel + ":" + PedalPlatform::buttonName(*PedalPlatform::buttonCode(first));
    if (PedalPlatform::virtualPedalIsVJoy()) {
        QTest::newRow("vJoy's device and axis") << QStringList{ "--vjoy-device", "3", "--vjoy-axis", "sl0" } << QString() << QStringList() << "vjoy 3 SL0";
        QTest::newRow("vJoy device 17") << QStringList{ "--vjoy-device", "17" } << QString() << QStringList()
            << "tachyline-pedal: --vjoy-device: \"17\" is not a vJoy device (a number from 1 to 16)" + usage;
        QTest::newRow("a vJoy axis it has not") << QStringList() << "vjoy-axis = W\n" << QStringList()
            << "tachyline-pedal: FILE:1: vjoy-axis: \"W\" is not a vJoy axis (X, Y, Z, RX, RY, RZ, SL0 or SL1)";
    }
}
// clang-format on

void tst_PedalSettings::reading()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(QStringList, environment);
    QFETCH(QString, expected);

    QTemporaryDir program;
    const QString path = program.filePath(QLatin1String(PedalSettings::fileName));
    if (!file.isEmpty()) {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file.toUtf8());
    }
    QProcessEnvironment variables;
    for (const QString &variable : environment)
        variables.insert(variable.section('=', 0, 0), variable.section('=', 1));
    PedalSettings settings;
    const PedalSettings::Outcome outcome
        = settings.readFrom(QStringList{ "tachyline-pedal" } + arguments, variables, program.path(), QString());
    if (outcome.kind == PedalSettings::Outcome::Refuse) {
        QCOMPARE(outcome.exitCode(), 2);
        QCOMPARE(QString(outcome.refusal).replace(path, "FILE"), expected);
        return;
    }
    QCOMPARE(outcome.kind, PedalSettings::Outcome::Run);
    QCOMPARE(differences(settings), expected);
    QCOMPARE(settings.file, file.isEmpty() ? QString() : path);
}

void tst_PedalSettings::helpFromTheTable()
{
    const QString help = PedalSettings::helpText();
    for (const char *option : { "--pedal <device>", "--pedal-axis <axis>", "--pedal-invert", "--dry-run", "--list",
             "--log <file>", "--block <name>", "--config <file>", "TACHYLINE_PEDAL_LOG" })
        QVERIFY2(help.contains(QLatin1String(option)), option);
    // vJoy's options only where the virtual pedal is vJoy's.
    QCOMPARE(help.contains(QLatin1String("--vjoy-device <number>")), PedalPlatform::virtualPedalIsVJoy());
}

// The example settings file that ships for this system has every key a file
// may hold, each at its default but where its comment says there is none; with
// every ; taken off it is read as it stands.
void tst_PedalSettings::exampleFromTheTable()
{
#ifdef Q_OS_WIN
    const QString path = QStringLiteral(TACHYLINE_PACKAGING "/windows/tachyline-pedal.ini.example");
#else
    const QString path = QStringLiteral(TACHYLINE_PACKAGING "/examples/tachyline-pedal.ini.example");
#endif
    ExampleSettings example;
    QString why;
    QVERIFY2(example.read(path, &why), qPrintable(why));
    QCOMPARE(example.keys(), PedalSettings::fileKeys());
    for (const bool withSamples : { false, true }) {
        QTemporaryDir folder;
        const QString copy = folder.filePath(QLatin1String(PedalSettings::fileName));
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(example.uncommented(withSamples).toUtf8());
        out.close();
        PedalSettings settings;
        const PedalSettings::Outcome outcome
            = settings.readFrom({ "tachyline-pedal" }, QProcessEnvironment(), folder.path(), QString());
        QVERIFY2(outcome.kind == PedalSettings::Outcome::Run, qPrintable(outcome.refusal));
        QCOMPARE(settings.file, copy);
        if (!withSamples)
            QCOMPARE(differences(settings), QStringLiteral("defaults"));
    }
}

// The README's table of the pedal's options says what the rows say: every
// option of the command line and its default, word for word; nothing else.
void tst_PedalSettings::readmeTableFromTheRows()
{
#ifdef Q_OS_WIN
    QSKIP("the README's table is the Linux program's; the Windows read-me has its own list");
#endif
    QFile readme(QStringLiteral(TACHYLINE_README));
    QVERIFY2(readme.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(readme.errorString()));
    QMap<QString, QString> defaults; // by key, as the table's last column says
    bool inTable = false;
    for (const QString &line : QString::fromUtf8(readme.readAll()).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("| Option | What it does | Default |")) {
            inTable = true;
            continue;
        }
        if (inTable && !line.startsWith(QLatin1Char('|')))
            break;
        // | `--key VALUE` | what | default |, but the help and version switches every program has.
        if (!inTable || !line.startsWith(QLatin1String("| `--")) || line.startsWith(QLatin1String("| `--help`")))
            continue;
        const QString key = line.mid(int(qstrlen("| `--"))).section(QRegularExpression(QStringLiteral("[ `]")), 0, 0);
        QString cell = line.section(QLatin1Char('|'), -2, -2).trimmed();
        QVERIFY2(!defaults.contains(key), qPrintable(key + " twice"));
        defaults.insert(key, cell.remove(QLatin1Char('`')));
    }
    QCOMPARE(defaults.keys(), PedalSettings::optionKeys());
    for (const QString &key : PedalSettings::optionKeys())
        QCOMPARE(defaults.value(key), PedalSettings::defaultOf(key));
}

QTEST_GUILESS_MAIN(tst_PedalSettings)
#include "tst_pedalsettings.moc"
