// SPDX-License-Identifier: GPL-3.0-or-later
#include "pedalsettings.h"

#include "block/sharedcruiseblock.h"
#include "pedal/pedalplatform.h"
#include "process/settingsfile.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QList>

namespace {
// Where an option may come from.
enum Source { CommandLine = 1, File = 2, Environment = 4 };

// Takes an option's value into the settings: empty, or why it is refused.
using Take = QString (*)(PedalSettings &settings, const QString &value);

struct OptionRow
{
    bool vjoyOnly; // an option of the virtual pedal where it is vJoy's
    QString key; // the option without its dashes, and the file's key
    QString valueName; // empty: a switch, "yes" or "no" in a file or the environment
    QString help;
    int sources;
    Take take;
    QString variable; // the environment's name for it
};

QString pedal(PedalSettings &settings, const QString &value)
{
    if (value.trimmed().isEmpty())
        return QStringLiteral("names no device");
    settings.pedal = value.trimmed();
    return QString();
}

QString axis(PedalSettings &settings, const QString &value)
{
    const std::optional<int> code = PedalPlatform::pedalAxis(value);
    if (!code)
        return QStringLiteral("\"%1\" is not an axis (a name such as %2, or its number)")
            .arg(value, PedalPlatform::defaultPedalAxis());
    settings.pedalAxis = *code;
    return QString();
}

QString vjoyDevice(PedalSettings &settings, const QString &value)
{
    bool ok = false;
    const int device = value.trimmed().toInt(&ok);
    if (!ok || device < 1 || device > 16)
        return QStringLiteral("\"%1\" is not a vJoy device (a number from 1 to 16)").arg(value);
    settings.vjoyDevice = device;
    return QString();
}

QString vjoyAxis(PedalSettings &settings, const QString &value)
{
    const std::optional<int> usage = PedalPlatform::vjoyAxis(value);
    if (!usage)
        return QStringLiteral("\"%1\" is not a vJoy axis (X, Y, Z, RX, RY, RZ, SL0 or SL1)").arg(value);
    settings.vjoyAxis = *usage;
    return QString();
}

QString yesOrNo(bool &into, const QString &value)
{
    const QString word = value.trimmed().toLower();
    if (word == QLatin1String("yes") || word == QLatin1String("true") || word == QLatin1String("1"))
        into = true;
    else if (word == QLatin1String("no") || word == QLatin1String("false") || word == QLatin1String("0"))
        into = false;
    else
        return QStringLiteral("\"%1\" is neither yes nor no").arg(value);
    return QString();
}

QString invert(PedalSettings &settings, const QString &value)
{
    return yesOrNo(settings.pedalInverted, value);
}

QString dryRun(PedalSettings &settings, const QString &value)
{
    return yesOrNo(settings.dryRun, value);
}

QString list(PedalSettings &settings, const QString &value)
{
    return yesOrNo(settings.list, value);
}

QString log(PedalSettings &settings, const QString &value)
{
    if (value.trimmed().isEmpty())
        return QStringLiteral("names no file");
    settings.log = value.trimmed();
    return QString();
}

QString block(PedalSettings &settings, const QString &value)
{
    const QString name = value.trimmed();
    // A name, not a path: the system places it.
    if (name.isEmpty() || name.size() > 200 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("\"%1\" is not a block's name (letters, digits and signs, no slashes)").arg(value);
    settings.blockName = name;
    return QString();
}

// DEVICE:BUTTON, the button after the last colon (a device's path may hold colons).
template<ButtonBinding::Action action> QString bindButton(PedalSettings &settings, const QString &value)
{
    const QString text = value.trimmed();
    const int colon = int(text.lastIndexOf(QLatin1Char(':')));
    ButtonBinding binding;
    binding.action = action;
    binding.device = text.left(colon).trimmed();
    const std::optional<int> button = colon > 0 ? PedalPlatform::buttonCode(text.mid(colon + 1)) : std::optional<int>();
    if (binding.device.isEmpty() || !button || !PedalPlatform::isButtonDevice(binding.device))
        return QStringLiteral("\"%1\" is not DEVICE:BUTTON (%2)").arg(value, PedalPlatform::buttonHelp());
    binding.button = *button;
    settings.bind(binding);
    return QString();
}

// Two actions on one button would be a surprise at speed.
QString bindingsApart(const QList<ButtonBinding> &buttons)
{
    for (int i = 0; i < buttons.size(); ++i) {
        for (int j = i + 1; j < buttons.size(); ++j) {
            if (buttons.at(i).device == buttons.at(j).device && buttons.at(i).button == buttons.at(j).button)
                return QStringLiteral("%1 and %2 are bound to one button, %3:%4")
                    .arg(ButtonBinding::actionName(buttons.at(i).action),
                        ButtonBinding::actionName(buttons.at(j).action), buttons.at(i).device,
                        PedalPlatform::buttonName(buttons.at(i).button));
        }
    }
    return QString();
}

// The first button's row says the form, the others point to it.
QString buttonHelp(const QString &action, const QString &what, bool first = false)
{
    const QString form
        = first ? QStringLiteral("DEVICE:BUTTON, %1").arg(PedalPlatform::buttonHelp()) : QStringLiteral("as above");
    return QStringLiteral("Your own button for %1 (%2): %3.").arg(action, form, what);
}

const QString configKey = QStringLiteral("config");

const QList<OptionRow> &optionRows()
{
    static const QList<OptionRow> all = {
        { false, QStringLiteral("pedal"), QStringLiteral("device"),
            PedalPlatform::pedalHelp()
                + QStringLiteral(" Without it the virtual pedal carries the cruise's throttle alone."),
            CommandLine | File | Environment, pedal, QStringLiteral("TACHYLINE_PEDAL") },
        { false, QStringLiteral("pedal-axis"), QStringLiteral("axis"),
            QStringLiteral("Your pedal's axis, by name or number (default %1).").arg(PedalPlatform::defaultPedalAxis()),
            CommandLine | File | Environment, axis, QStringLiteral("TACHYLINE_PEDAL_AXIS") },
        { false, QStringLiteral("pedal-invert"), QString(),
            QStringLiteral("Your pedal rests at the top of its axis's range, not the bottom."),
            CommandLine | File | Environment, invert, QStringLiteral("TACHYLINE_PEDAL_INVERT") },
        { true, QStringLiteral("vjoy-device"), QStringLiteral("number"),
            QStringLiteral("The vJoy device that is the virtual pedal, 1 to 16 (default 1)."),
            CommandLine | File | Environment, vjoyDevice, QStringLiteral("TACHYLINE_PEDAL_VJOY_DEVICE") },
        { true, QStringLiteral("vjoy-axis"), QStringLiteral("axis"),
            QStringLiteral("Its axis that carries the throttle: X, Y, Z, RX, RY, RZ, SL0 or SL1 (default Z)."),
            CommandLine | File | Environment, vjoyAxis, QStringLiteral("TACHYLINE_PEDAL_VJOY_AXIS") },
        { false, QStringLiteral("dry-run"), QString(),
            QStringLiteral("No virtual pedal: say what it would carry and why, ten times a second."), CommandLine,
            dryRun, QString() },
        { false, QStringLiteral("list"), QString(),
            QStringLiteral("Show every input device and axis with its value now, then a line whenever one moves "
                           "(press your pedal to find it)."),
            CommandLine, list, QString() },
        { false, QStringLiteral("log"), QStringLiteral("file"),
            QStringLiteral("Write a line per tick to this file: ms, speed, target, engaged, alive, your "
                           "throttle, the throttle carried (CSV)."),
            CommandLine | File | Environment, log, QStringLiteral("TACHYLINE_PEDAL_LOG") },
        { false, QStringLiteral("block"), QStringLiteral("name"),
            QStringLiteral("Read the cruise block of this name (default %1).").arg(QLatin1String(cruiseBlockName)),
            CommandLine | File | Environment, block, QStringLiteral("TACHYLINE_PEDAL_BLOCK") },
        { false, QStringLiteral("set-button"), QStringLiteral("device:button"),
            buttonHelp(QStringLiteral("Set/Coast"),
                QStringLiteral("pressed, Set, or 1 km/h (mph) less; held half a second, 10 less, and 10 less again "
                               "every half second"),
                true),
            CommandLine | File | Environment, bindButton<ButtonBinding::SetCoast>,
            QStringLiteral("TACHYLINE_PEDAL_SET_BUTTON") },
        { false, QStringLiteral("resume-button"), QStringLiteral("device:button"),
            buttonHelp(QStringLiteral("Resume/Accel"),
                QStringLiteral("pressed, Resume, or 1 km/h (mph) more; held, 10 more every half second")),
            CommandLine | File | Environment, bindButton<ButtonBinding::ResumeAccel>,
            QStringLiteral("TACHYLINE_PEDAL_RESUME_BUTTON") },
        { false, QStringLiteral("off-button"), QStringLiteral("device:button"),
            buttonHelp(QStringLiteral("Off"), QStringLiteral("cruise off, the held speed kept for Resume")),
            CommandLine | File | Environment, bindButton<ButtonBinding::Off>,
            QStringLiteral("TACHYLINE_PEDAL_OFF_BUTTON") },
        { false, QStringLiteral("follow-button"), QStringLiteral("device:button"),
            buttonHelp(QStringLiteral("Follow"),
                QStringLiteral("following a slower car on (at Tachyline's --follow-gap, else 2 s), or off")),
            CommandLine | File | Environment, bindButton<ButtonBinding::Follow>,
            QStringLiteral("TACHYLINE_PEDAL_FOLLOW_BUTTON") },
        { false, configKey, QStringLiteral("file"),
            QStringLiteral("The settings file (default: %1 beside the program, else in the user's configuration "
                           "folder).")
                .arg(QLatin1String(PedalSettings::fileName)),
            CommandLine, nullptr, QString() },
    };
    // The vJoy rows only where the virtual pedal is vJoy's.
    static const QList<OptionRow> rows = [] {
        QList<OptionRow> here;
        for (const OptionRow &row : all) {
            if (!row.vjoyOnly || PedalPlatform::virtualPedalIsVJoy())
                here.append(row);
        }
        return here;
    }();
    return rows;
}

const OptionRow *rowFor(const QString &key, Source source)
{
    for (const OptionRow &row : optionRows()) {
        if (row.key == key && (row.sources & source))
            return &row;
    }
    return nullptr;
}

QList<QCommandLineOption> commandLineOptions()
{
    QList<QCommandLineOption> options;
    for (const OptionRow &row : optionRows()) {
        if (!(row.sources & CommandLine))
            continue;
        options.append(row.valueName.isEmpty() ? QCommandLineOption(row.key, row.help)
                                               : QCommandLineOption(row.key, row.help, row.valueName));
    }
    return options;
}
} // namespace

PedalSettings::PedalSettings()
    : pedalAxis(*PedalPlatform::pedalAxis(PedalPlatform::defaultPedalAxis()))
    , vjoyAxis(PedalPlatform::vjoyAxis(QStringLiteral("Z")).value_or(0))
    , blockName(QString::fromLatin1(cruiseBlockName))
{
}

void PedalSettings::bind(const ButtonBinding &binding)
{
    for (ButtonBinding &known : buttons) {
        if (known.action == binding.action) {
            known = binding; // a later place's replaces an earlier's
            return;
        }
    }
    buttons.append(binding);
}

PedalSettings::Outcome PedalSettings::readFrom(const QStringList &arguments, const QProcessEnvironment &environment,
    const QString &programDirectory, const QString &configDirectory)
{
    Outcome outcome;
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("tachyline-pedal"))).fileName();
    const QString usage = QStringLiteral("\nUsage: %1 [options]; %1 --help says which").arg(program);
    const auto refuse = [&](const QString &line) {
        outcome.kind = Outcome::Refuse;
        outcome.refusal = program + QStringLiteral(": ") + line;
        return outcome;
    };

    QCommandLineParser parser;
    parser.addOptions(commandLineOptions());
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("help-all") }, QString());
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, QString());
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(arguments))
        return refuse(parser.errorText() + usage);
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("\"%1\" is no option").arg(parser.positionalArguments().first()) + usage);
    if (parser.isSet(help) || parser.isSet(version)) {
        outcome.kind = parser.isSet(help) ? Outcome::ShowHelp : Outcome::ShowVersion;
        return outcome;
    }
    for (const OptionRow &row : optionRows()) {
        if ((row.sources & CommandLine) && parser.values(row.key).size() > 1)
            return refuse(QStringLiteral("--%1: given more than once").arg(row.key) + usage);
    }

    // The file first, then the environment over it, then the command line over both.
    const QString besideProgram = QDir(programDirectory).filePath(QLatin1String(fileName));
    const QString inConfig = QDir(configDirectory).filePath(QLatin1String(fileName));
    if (parser.isSet(configKey) && parser.value(configKey).isEmpty())
        return refuse(QStringLiteral("--config \"\": no such file"));
    const auto present = [](const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    file = parser.isSet(configKey)                        ? parser.value(configKey)
        : present(besideProgram)                          ? besideProgram
        : !configDirectory.isEmpty() && present(inConfig) ? inConfig
                                                          : QString();
    if (!file.isEmpty()) {
        SettingsFile settingsFile(file);
        if (!settingsFile.read())
            return refuse(settingsFile.refusal());
        for (const SettingsFile::Entry &entry : settingsFile.entries()) {
            const OptionRow *row = rowFor(entry.key, File);
            const QString why = row ? row->take(*this, entry.value) : QStringLiteral("no such setting");
            if (!why.isEmpty())
                return refuse(entry.where + QStringLiteral(": ") + why);
        }
    }
    for (const OptionRow &row : optionRows()) {
        if (!(row.sources & Environment) || !environment.contains(row.variable))
            continue;
        const QString why = row.take(*this, environment.value(row.variable));
        if (!why.isEmpty())
            return refuse(row.variable + QStringLiteral(": ") + why);
    }
    for (const OptionRow &row : optionRows()) {
        if (!(row.sources & CommandLine) || !row.take || !parser.isSet(row.key))
            continue;
        const QString why = row.take(*this, row.valueName.isEmpty() ? QStringLiteral("yes") : parser.value(row.key));
        if (!why.isEmpty())
            return refuse(QStringLiteral("--") + row.key + QStringLiteral(": ") + why + usage);
    }
    if (list && dryRun)
        return refuse(QStringLiteral("--list and --dry-run: one or the other") + usage);
    const QString apart = bindingsApart(buttons);
    if (!apart.isEmpty())
        return refuse(apart);
    return outcome;
}

QString PedalSettings::helpText()
{
    QStringList fromEnvironment;
    for (const OptionRow &row : optionRows()) {
        if (row.sources & Environment)
            fromEnvironment << row.variable;
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("tachyline-pedal: a virtual throttle pedal that holds the speed Tachyline publishes. It "
                       "carries your own pedal's throttle, and while cruise is engaged the larger of yours and the "
                       "cruise's. It never brakes. Every option but --dry-run, --list and --config may also be a "
                       "key of the settings file (without the dashes; a switch as yes or no) and set in the "
                       "environment (%1).")
            .arg(fromEnvironment.join(QStringLiteral(", "))));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(commandLineOptions());
    return parser.helpText();
}

QStringList PedalSettings::optionKeys()
{
    QStringList keys;
    for (const OptionRow &row : optionRows()) {
        if (row.sources & CommandLine)
            keys << row.key;
    }
    keys.sort();
    return keys;
}

QStringList PedalSettings::fileKeys()
{
    QStringList keys;
    for (const OptionRow &row : optionRows()) {
        if (row.sources & File)
            keys << row.key;
    }
    keys.sort();
    return keys;
}
