// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "app/settingoptions.h"
#include "comm/simulatorendpoints.h"
#include "process/settingsfile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

using namespace SettingOptions;

QString Settings::Endpoint::text() const
{
    return LFSComm::endpointText(address, port);
}

Settings::Settings()
    : insimPort(LFSComm::insimPort)
    , outgaugePort(LFSComm::outgaugePort)
{
}

Settings::Outcome Settings::readFrom(
    const QStringList &arguments, const QProcessEnvironment &environment, const Places &places)
{
    Outcome outcome;
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("tachyline"))).fileName();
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
    const QString usage = QStringLiteral("\nUsage: %1 [options]; %1 --help says which").arg(program);
    if (!parser.parse(arguments))
        return refuse(parser.errorText() + usage);
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("\"%1\" is no option").arg(parser.positionalArguments().first()) + usage);
    if (parser.isSet(help)) {
        outcome.kind = Outcome::ShowHelp;
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.kind = Outcome::ShowVersion;
        return outcome;
    }

    // Said once, or a mistake: the last of two would win unseen.
    for (const OptionRow &row : optionRows()) {
        if ((row.sources & CommandLine) && !row.repeatable && parser.values(row.key).size() > 1)
            return refuse(QStringLiteral("--%1: given more than once").arg(row.key) + usage);
    }

    // The file first, then the command line over it, then the environment.
    Reading reading{ *this, QString(), QStringList() };
    const QString besideProgram = QDir(places.programDirectory).filePath(fileName);
    const QString inConfig = QDir(places.configDirectory).filePath(fileName);
    if (parser.isSet(configKey) && parser.value(configKey).isEmpty())
        return refuse(QStringLiteral("--config \"\": no such file"));
    // A link that leads nowhere is there too: it is refused, not passed over.
    const auto present = [](const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    file = parser.isSet(configKey)                               ? parser.value(configKey)
        : present(besideProgram)                                 ? besideProgram
        : !places.configDirectory.isEmpty() && present(inConfig) ? inConfig
                                                                 : QString();
    if (!file.isEmpty()) {
        SettingsFile settingsFile(file);
        if (!settingsFile.read())
            return refuse(settingsFile.refusal());
        const QString why = takeFile(reading, settingsFile);
        if (!why.isEmpty())
            return refuse(why);
    }
    for (const OptionRow &row : optionRows()) {
        if (!(row.sources & CommandLine) || !row.take || !parser.isSet(row.key))
            continue;
        const QString where = QStringLiteral("--") + row.key;
        const QString why = row.take(reading, parser.values(row.key), where, row);
        if (!why.isEmpty())
            return refuse(where + QStringLiteral(": ") + why + usage);
    }
    for (const OptionRow &row : optionRows()) {
        if (!(row.sources & Environment) || !environment.contains(row.variable))
            continue;
        const QString why = row.take(reading, QStringList(environment.value(row.variable)), row.variable, row);
        if (!why.isEmpty())
            return refuse(row.variable + QStringLiteral(": ") + why);
    }
    const QString why = targetsSound(reading);
    if (!why.isEmpty()) {
        const bool fromCommandLine = reading.forwardWhere.startsWith(QLatin1String("--"));
        return refuse(reading.forwardWhere + QStringLiteral(": ") + why + (fromCommandLine ? usage : QString()));
    }
    return outcome;
}

QString Settings::summary() const
{
    const QString used = file.isEmpty() ? QStringLiteral("No settings file")
                                        : QStringLiteral("Settings from ") + QDir::toNativeSeparators(file);
    return used
        + QStringLiteral("; InSim on %1, OutGauge on %2.")
              .arg(LFSComm::endpointText(insimPort), LFSComm::endpointText(outgaugePort));
}

QString Settings::helpText(const Places &places)
{
    QStringList fileOnly;
    for (const OptionRow &row : optionRows()) {
        if (!(row.sources & CommandLine))
            fileOnly << QStringLiteral("%1, which the environment's %2 overrides").arg(row.key, row.variable);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tachyline: a cruise control for Live for Speed. Every option may also be a key of the "
                       "settings file (without the dashes), and the file may hold %1.")
            .arg(fileOnly.join(QStringLiteral(", and "))));
    parser.addHelpOption();
    parser.addVersionOption();
    // The file's row says where it is looked for as this system has it.
    OptionRow fileRow = *rowFor(configKey, CommandLine);
    fileRow.defaultValue
        = QStringLiteral("%1 beside the program, else in %2").arg(fileName, places.shownConfigDirectory());
    QList<QCommandLineOption> options = commandLineOptions();
    for (QCommandLineOption &option : options) {
        if (option.names().contains(configKey))
            option.setDescription(fileRow.helpText());
    }
    parser.addOptions(options);
    return parser.helpText();
}
