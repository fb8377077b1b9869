// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "app/settingoptions.h"
#include "comm/simulatorendpoints.h"
#include "process/settingsfile.h"

#include <QDir>
#include <QFileInfo>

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
    Reading reading{ *this, QString(), QStringList() };
    QStringList named = arguments;
    if (named.isEmpty())
        named << QStringLiteral("tachyline");
    Outcome outcome
        = SettingsEngine::read(reading, optionRows(), named, environment, places, fileName, configKey, &file);
    if (outcome.kind != Outcome::Run)
        return outcome;
    const QString why = targetsSound(reading);
    if (!why.isEmpty()) {
        const bool fromCommandLine = reading.forwardWhere.startsWith(QLatin1String("--"));
        return SettingsEngine::refused(QFileInfo(named.constFirst()).fileName(),
            reading.forwardWhere + QStringLiteral(": ") + why,
            fromCommandLine ? SettingsEngine::Usage::Shown : SettingsEngine::Usage::None);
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
    QStringList commandLineOnly;
    for (const OptionRow &row : optionRows()) {
        if (!(row.sources & CommandLine))
            fileOnly << QStringLiteral("%1, which the environment's %2 overrides").arg(row.key, row.variable);
        else if (!(row.sources & File))
            commandLineOnly << QStringLiteral("--") + row.key;
    }
    const QString description
        = QStringLiteral("Tachyline: a cruise control for Live for Speed. Every option but %1 may also be a key of "
                         "the settings file (without the dashes), and the file may hold %2.")
              .arg(commandLineOnly.join(QStringLiteral(" and ")), fileOnly.join(QStringLiteral(", and ")));
    // The file's row says where it is looked for as this system has it.
    OptionRow fileRow = *rowFor(configKey, CommandLine);
    fileRow.defaultValue
        = QStringLiteral("%1 beside the program, else in %2").arg(fileName, places.shownConfigDirectory());
    QList<QCommandLineOption> options = commandLineOptions();
    for (QCommandLineOption &option : options) {
        if (option.names().contains(configKey))
            option.setDescription(fileRow.helpText());
    }
    return SettingsEngine::helpText(description, options);
}
