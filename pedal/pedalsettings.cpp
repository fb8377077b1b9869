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
using namespace SettingsEngine;
using OptionRow = Row<PedalSettings>;

QString pedal(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    if (value.trimmed().isEmpty())
        return QStringLiteral("names no device");
    settings.pedal = value.trimmed();
    return QString();
}

QString axis(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    const std::optional<int> code = PedalPlatform::pedalAxis(value);
    if (!code)
        return QStringLiteral("\"%1\" is not an axis (a name such as %2, or its number)")
            .arg(value, PedalPlatform::defaultPedalAxis());
    settings.pedalAxis = *code;
    return QString();
}

QString vjoyDevice(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &row)
{
    const QString &value = values.constFirst();
    bool ok = false;
    const int device = value.trimmed().toInt(&ok);
    if (!ok || !row.range.contains(device))
        return QStringLiteral("\"%1\" is not a vJoy device (a number from %2)").arg(value, row.values);
    settings.vjoyDevice = device;
    return QString();
}

QString vjoyAxis(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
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

QString invert(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    return yesOrNo(settings.pedalInverted, value);
}

QString dryRun(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    return yesOrNo(settings.dryRun, value);
}

QString list(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    return yesOrNo(settings.list, value);
}

QString log(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    if (value.trimmed().isEmpty())
        return QStringLiteral("names no file");
    settings.log = value.trimmed();
    return QString();
}

QString block(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    const QString name = value.trimmed();
    // A name, not a path: the system places it.
    if (name.isEmpty() || name.size() > 200 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("\"%1\" is not a block's name (letters, digits and signs, no slashes)").arg(value);
    settings.blockName = name;
    return QString();
}

// DEVICE:BUTTON, the button after the last colon (a device's path may hold colons).
template<ButtonBinding::Action action>
QString bindButton(PedalSettings &settings, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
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

// A wheel button's row: from anywhere, none without it. The first button's
// row says the form, the others point to it.
template<ButtonBinding::Action action>
OptionRow buttonRow(const QString &key, const QString &variable, const QString &what, bool first = false)
{
    const QString form
        = first ? QStringLiteral("DEVICE:BUTTON, %1").arg(PedalPlatform::buttonHelp()) : QStringLiteral("as above");
    return { key, QStringLiteral("device:button"),
        QStringLiteral("Your own button for %1 (%2): %3").arg(ButtonBinding::actionName(action), form, what), QString(),
        QStringLiteral("none"), Range(), CommandLine | File | Environment, false, bindButton<action>, variable };
}

const QString configKey = QStringLiteral("config");

const QList<OptionRow> &optionRows()
{
    static const QList<OptionRow> rows = [] {
        const int everywhere = CommandLine | File | Environment;
        QList<OptionRow> here = {
            { QStringLiteral("pedal"), QStringLiteral("device"),
                PedalPlatform::pedalHelp()
                    + QStringLiteral(" Without it the virtual pedal carries the cruise's "
                                     "throttle alone"),
                QString(), QStringLiteral("none"), Range(), everywhere, false, pedal,
                QStringLiteral("TACHYLINE_PEDAL") },
            { QStringLiteral("pedal-axis"), QStringLiteral("axis"), QStringLiteral("Your pedal's axis"),
                QStringLiteral("a name or a number"), PedalPlatform::defaultPedalAxis(), Range(), everywhere, false,
                axis, QStringLiteral("TACHYLINE_PEDAL_AXIS") },
            { QStringLiteral("pedal-invert"), QString(),
                QStringLiteral("Your pedal rests at the top of its axis's range, not the bottom"), QString(),
                QStringLiteral("no"), Range(), everywhere, false, invert, QStringLiteral("TACHYLINE_PEDAL_INVERT") },
        };
        // The vJoy rows only where the virtual pedal is vJoy's.
        if (PedalPlatform::virtualPedalIsVJoy()) {
            here << OptionRow{ QStringLiteral("vjoy-device"), QStringLiteral("number"),
                QStringLiteral("The vJoy device that is the virtual pedal"), QStringLiteral("1 to 16"),
                QStringLiteral("1"), Range{ 1, 16 }, everywhere, false, vjoyDevice,
                QStringLiteral("TACHYLINE_PEDAL_VJOY_DEVICE") };
            here << OptionRow{ QStringLiteral("vjoy-axis"), QStringLiteral("axis"),
                QStringLiteral("Its axis that carries the throttle"), QStringLiteral("X, Y, Z, RX, RY, RZ, SL0 or SL1"),
                QStringLiteral("Z"), Range(), everywhere, false, vjoyAxis,
                QStringLiteral("TACHYLINE_PEDAL_VJOY_AXIS") };
        }
        here << QList<OptionRow>{
            { QStringLiteral("dry-run"), QString(),
                QStringLiteral("No virtual pedal: say what it would carry and why, ten times a second"), QString(),
                QString(), Range(), CommandLine, false, dryRun, QString() },
            { QStringLiteral("list"), QString(),
                QStringLiteral("Show every input device and axis with its value now, then a line whenever one moves "
                               "(press your pedal to find it)"),
                QString(), QString(), Range(), CommandLine, false, list, QString() },
            { QStringLiteral("log"), QStringLiteral("file"),
                QStringLiteral("Write a line per tick to this file: ms, speed, target, engaged, alive, your "
                               "throttle, the throttle carried (CSV)"),
                QString(), QStringLiteral("none"), Range(), everywhere, false, log,
                QStringLiteral("TACHYLINE_PEDAL_LOG") },
            { QStringLiteral("block"), QStringLiteral("name"), QStringLiteral("Read the cruise block of this name"),
                QString(), QLatin1String(cruiseBlockName), Range(), everywhere, false, block,
                QStringLiteral("TACHYLINE_PEDAL_BLOCK") },
            buttonRow<ButtonBinding::SetCoast>(QStringLiteral("set-button"),
                QStringLiteral("TACHYLINE_PEDAL_SET_BUTTON"),
                QStringLiteral("pressed, Set, or 1 km/h (mph) less; held half a second, 10 less, and 10 less "
                               "again every half second"),
                true),
            buttonRow<ButtonBinding::ResumeAccel>(QStringLiteral("resume-button"),
                QStringLiteral("TACHYLINE_PEDAL_RESUME_BUTTON"),
                QStringLiteral("pressed, Resume, or 1 km/h (mph) more; held, 10 more every half second")),
            buttonRow<ButtonBinding::Off>(QStringLiteral("off-button"), QStringLiteral("TACHYLINE_PEDAL_OFF_BUTTON"),
                QStringLiteral("cruise off, the held speed kept for Resume")),
            buttonRow<ButtonBinding::Follow>(QStringLiteral("follow-button"),
                QStringLiteral("TACHYLINE_PEDAL_FOLLOW_BUTTON"),
                QStringLiteral("following a slower car on (at Tachyline's --follow-gap, else 2 s), or off")),
            { configKey, QStringLiteral("file"), QStringLiteral("The settings file"), QString(),
                QStringLiteral("%1 beside the program, else in the user's configuration folder")
                    .arg(QLatin1String(PedalSettings::fileName)),
                Range(), CommandLine, false, nullptr, QString() },
        };
        return here;
    }();
    return rows;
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
    QStringList named = arguments;
    if (named.isEmpty())
        named << QStringLiteral("tachyline-pedal");
    const ProgramPlaces places{ programDirectory, configDirectory };
    Outcome outcome = SettingsEngine::read(
        *this, optionRows(), named, environment, places, QLatin1String(fileName), configKey, &file);
    if (outcome.kind != Outcome::Run)
        return outcome;
    const QString program = QFileInfo(named.constFirst()).fileName();
    if (list && dryRun)
        return SettingsEngine::refused(
            program, QStringLiteral("--list and --dry-run: one or the other"), SettingsEngine::Usage::Shown);
    const QString apart = bindingsApart(buttons);
    if (!apart.isEmpty())
        return SettingsEngine::refused(program, apart, SettingsEngine::Usage::None);
    return outcome;
}

QString PedalSettings::helpText()
{
    QStringList fromEnvironment;
    for (const OptionRow &row : optionRows()) {
        if (row.sources & Environment)
            fromEnvironment << row.variable;
    }
    return SettingsEngine::helpText(
        QStringLiteral("tachyline-pedal: a virtual throttle pedal that holds the speed Tachyline publishes. It "
                       "carries your own pedal's throttle, and while cruise is engaged the larger of yours and the "
                       "cruise's. It never brakes. Every option but --dry-run, --list and --config may also be a "
                       "key of the settings file (without the dashes; a switch as yes or no) and set in the "
                       "environment (%1).")
            .arg(fromEnvironment.join(QStringLiteral(", "))),
        SettingsEngine::commandLineOptions(optionRows()));
}

QStringList PedalSettings::optionKeys()
{
    return SettingsEngine::keys(optionRows(), CommandLine);
}

QString PedalSettings::defaultOf(const QString &key)
{
    const OptionRow *row = SettingsEngine::rowFor(optionRows(), key, CommandLine);
    return row ? row->defaultValue : QString();
}

QStringList PedalSettings::fileKeys()
{
    return SettingsEngine::keys(optionRows(), File);
}
