// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SETTINGSENGINE_H
#define SETTINGSENGINE_H

#include "process/programplaces.h"
#include "process/settingsfile.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

// What both programs' set-ups are read with: a table of rows, one an option,
// from which the command line's options, the settings file's keys, the
// environment's names and the help are made; the file (named by --config,
// else beside the program, else in the user's configuration folder) read
// first, the environment over it, the command line last and over both; the
// first value refused ends it with a line that names where it came from.
namespace SettingsEngine {

// Where an option may come from.
enum Source { CommandLine = 1, File = 2, Environment = 4 };

// A number's bounds, both taken.
struct Range
{
    double lowest = 0.0;
    double highest = 0.0;
    bool contains(double value) const { return value >= lowest && value <= highest; }
};

// What reading came to: settings to run with, a help or version text to
// show, or a refusal (a line naming the option, or the file and the key, and
// what is wrong; with the usage line for a bad command line).
struct Outcome
{
    enum Kind { Run, ShowHelp, ShowVersion, Refuse };
    Kind kind = Run;
    QString refusal;
    // What the program ends with when it does not run: 2 for a refusal.
    int exitCode() const { return kind == Refuse ? 2 : 0; }
};

// A refusal as the program says it: "NAME: line", with the usage line after
// it for a mistake on the command line. program: the file name of the first argument.
enum class Usage { None, Shown };
Outcome refused(const QString &program, const QString &line, Usage usage);

// "Help (values; default default)." as the help and the README say a row.
QString rowHelp(const QString &help, const QString &values, const QString &defaultValue);
// --help or --version on the standard output, with an application object of
// its own (the help's usage line names it): the help as made then, the
// version as "NAME VERSION". Exit code 0.
int show(Outcome::Kind what, const std::function<QString()> &helpText, const QString &name, int argc, char *argv[]);

template<typename Target> struct Row
{
    // Takes an option's values (every one given, from one place, replacing
    // an earlier place's) into the target, within the row's bounds: empty, or
    // why they are refused. where: the option, the variable or FILE:LINE.
    using Take = QString (*)(Target &target, const QStringList &values, const QString &where, const Row &row);

    QString key; // the option without its dashes, and the file's key
    QString valueName; // as the help shows it; empty: a switch, "yes" or "no" in a file or the environment
    QString help; // what it does
    // What it takes ("1 to 65535"), and what the program does without it, as
    // the help and the README say them.
    QString values;
    QString defaultValue;
    Range range; // a number's bounds, where the values are numbers
    int sources = CommandLine;
    bool repeatable = false; // given more than once, the values add up
    Take take = nullptr; // none: read apart (the file's own name)
    QString variable; // the environment's name for it

    QString helpText() const { return rowHelp(help, values, defaultValue); }
};

template<typename Target> const Row<Target> *rowFor(const QList<Row<Target>> &rows, const QString &key, Source source)
{
    for (const Row<Target> &row : rows) {
        if (row.key == key && (row.sources & source))
            return &row;
    }
    return nullptr;
}

template<typename Target> QList<QCommandLineOption> commandLineOptions(const QList<Row<Target>> &rows)
{
    QList<QCommandLineOption> options;
    for (const Row<Target> &row : rows) {
        if (!(row.sources & CommandLine))
            continue;
        options.append(row.valueName.isEmpty() ? QCommandLineOption(row.key, row.helpText())
                                               : QCommandLineOption(row.key, row.helpText(), row.valueName));
    }
    return options;
}

// The keys of the rows that may come from there, sorted.
template<typename Target> QStringList keys(const QList<Row<Target>> &rows, Source source)
{
    QStringList keys;
    for (const Row<Target> &row : rows) {
        if (row.sources & source)
            keys << row.key;
    }
    keys.sort();
    return keys;
}

// Every entry of the file read into the target: empty, or why the first that
// is refused is ("FILE:LINE: key: why").
template<typename Target> QString takeFile(Target &target, const QList<Row<Target>> &rows, const SettingsFile &file)
{
    for (const SettingsFile::Entry &entry : file.entries()) {
        const Row<Target> *row = rowFor(rows, entry.key, File);
        const QString why = row && row->take ? row->take(target, QStringList(entry.value), entry.where, *row)
                                             : QStringLiteral("no such setting");
        if (!why.isEmpty())
            return entry.where + QStringLiteral(": ") + why;
    }
    return QString();
}

// The arguments (the program's name first), the environment and the file,
// into the target. fileRead: the settings file read, empty when none.
// configKey: the row of the file's own name.
template<typename Target>
Outcome read(Target &target, const QList<Row<Target>> &rows, const QStringList &arguments,
    const QProcessEnvironment &environment, const ProgramPlaces &places, const QString &fileName,
    const QString &configKey, QString *fileRead)
{
    Outcome outcome;
    const QString program = QFileInfo(arguments.value(0)).fileName();
    const auto refuse = [&program](const QString &line) { return refused(program, line, Usage::None); };
    const auto refuseWithUsage = [&program](const QString &line) { return refused(program, line, Usage::Shown); };

    QCommandLineParser parser;
    parser.addOptions(commandLineOptions(rows));
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("help-all") }, QString());
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, QString());
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(arguments))
        return refuseWithUsage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return refuseWithUsage(QStringLiteral("\"%1\" is no option").arg(parser.positionalArguments().first()));
    if (parser.isSet(help) || parser.isSet(version)) {
        outcome.kind = parser.isSet(help) ? Outcome::ShowHelp : Outcome::ShowVersion;
        return outcome;
    }
    // Said once, or a mistake: the last of two would win unseen.
    for (const Row<Target> &row : rows) {
        if ((row.sources & CommandLine) && !row.repeatable && parser.values(row.key).size() > 1)
            return refuseWithUsage(QStringLiteral("--%1: given more than once").arg(row.key));
    }

    const QString besideProgram = QDir(places.programDirectory).filePath(fileName);
    const QString inConfig = QDir(places.configDirectory).filePath(fileName);
    if (parser.isSet(configKey) && parser.value(configKey).isEmpty())
        return refuse(QStringLiteral("--%1 \"\": no such file").arg(configKey));
    // A link that leads nowhere is there too: it is refused, not passed over.
    const auto present = [](const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    *fileRead = parser.isSet(configKey)                          ? parser.value(configKey)
        : present(besideProgram)                                 ? besideProgram
        : !places.configDirectory.isEmpty() && present(inConfig) ? inConfig
                                                                 : QString();
    if (!fileRead->isEmpty()) {
        SettingsFile settingsFile(*fileRead);
        if (!settingsFile.read())
            return refuse(settingsFile.refusal());
        const QString why = takeFile(target, rows, settingsFile);
        if (!why.isEmpty())
            return refuse(why);
    }
    for (const Row<Target> &row : rows) {
        if (!(row.sources & Environment) || !row.take || !environment.contains(row.variable))
            continue;
        const QString why = row.take(target, QStringList(environment.value(row.variable)), row.variable, row);
        if (!why.isEmpty())
            return refuse(row.variable + QStringLiteral(": ") + why);
    }
    for (const Row<Target> &row : rows) {
        if (!(row.sources & CommandLine) || !row.take || !parser.isSet(row.key))
            continue;
        const QString where = QStringLiteral("--") + row.key;
        const QStringList values
            = row.valueName.isEmpty() ? QStringList(QStringLiteral("yes")) : parser.values(row.key);
        const QString why = row.take(target, values, where, row);
        if (!why.isEmpty())
            return refuseWithUsage(where + QStringLiteral(": ") + why);
    }
    return outcome;
}

// --help: the description, then every option of the command line.
QString helpText(const QString &description, const QList<QCommandLineOption> &options);

} // namespace SettingsEngine

#endif
