// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SETTINGOPTIONS_H
#define SETTINGOPTIONS_H

#include "app/settings.h"
#include "process/settingsfile.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

// The set-up's options as one table: a row says an option's key, how the help
// shows it, where it may come from and how its values are read and checked.
// The command line's options, the file's keys and the help text are all made
// from it, so an option is added in one place.
namespace SettingOptions {

const QString forwardKey = QStringLiteral("forward-outgauge");
const QString configKey = QStringLiteral("config");
const QString sendKey = QStringLiteral("send");
const QString fileName = QStringLiteral("tachyline.ini");

// What is being read: the settings, and what the checks after reading need of
// the forwarding targets (where they came from, and how they were written).
struct Reading
{
    Settings &settings;
    QString forwardWhere;
    QStringList forwardWritten;
};

struct OptionRow;

// Takes an option's values (every one given, from one place, replacing an
// earlier place's) into the settings, within the row's bounds: empty, or why
// they are refused.
using Take = QString (*)(Reading &reading, const QStringList &values, const QString &where, const OptionRow &row);

// Where an option may come from.
enum Source { CommandLine = 1, File = 2, Environment = 4 };

// A number's bounds, both taken.
struct Range
{
    double lowest = 0.0;
    double highest = 0.0;
    bool contains(double value) const { return value >= lowest && value <= highest; }
};

struct OptionRow
{
    QString key; // the option without its dashes, and the file's key
    QString valueName; // as the help shows it
    QString help; // what it does
    // What it takes ("1 to 65535", "kmh, mph or game"), and what the program
    // does without it, as the help and the README's option table say them.
    QString values;
    QString defaultValue;
    Range range; // a number's bounds, where the values are numbers
    int sources;
    bool repeatable; // given more than once, the values add up
    Take take; // none: read apart (the file's own name)
    QString variable; // the environment's name for it

    // The help's line: what it does, what it takes, its default.
    QString helpText() const;
};

const QList<OptionRow> &optionRows();
// The row for a key that may come from there; none when it may not.
const OptionRow *rowFor(const QString &key, Source source);
QList<QCommandLineOption> commandLineOptions();
// Every entry of the file read into the settings: empty, or why the first
// that is refused is ("FILE:LINE: key: why").
QString takeFile(Reading &reading, const SettingsFile &file);
// Once every value is in: no forwarding target that loops back, none twice,
// not too many. Empty, or why not (of the place reading.forwardWhere).
QString targetsSound(const Reading &reading);

} // namespace SettingOptions

#endif
