// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SETTINGOPTIONS_H
#define SETTINGOPTIONS_H

#include "app/settings.h"
#include "process/settingsengine.h"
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

using Source = SettingsEngine::Source;
using SettingsEngine::CommandLine;
using SettingsEngine::Environment;
using SettingsEngine::File;
using Range = SettingsEngine::Range;
// A row: what it does, what it takes and its default (as the help and the
// README's option table say them), its bounds, where it may come from, and
// how its values are read (Take: every value given, from one place,
// replacing an earlier place's, within the row's bounds: empty, or why not).
using OptionRow = SettingsEngine::Row<Reading>;
using Take = OptionRow::Take;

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
