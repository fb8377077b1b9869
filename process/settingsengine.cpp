// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsengine.h"

#include <QCoreApplication>

#include <cstdio>

namespace SettingsEngine {

Outcome refused(const QString &program, const QString &line, Usage usage)
{
    Outcome outcome;
    outcome.kind = Outcome::Refuse;
    outcome.refusal = program + QStringLiteral(": ") + line;
    if (usage == Usage::Shown)
        outcome.refusal += QStringLiteral("\nUsage: %1 [options]; %1 --help says which").arg(program);
    return outcome;
}

QString rowHelp(const QString &help, const QString &values, const QString &defaultValue)
{
    QStringList bounds;
    if (!values.isEmpty())
        bounds << values;
    if (!defaultValue.isEmpty())
        bounds << QStringLiteral("default ") + defaultValue;
    if (bounds.isEmpty())
        return help + QLatin1Char('.');
    return help + QStringLiteral(" (") + bounds.join(QStringLiteral("; ")) + QStringLiteral(").");
}

QString helpText(const QString &description, const QList<QCommandLineOption> &options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(options);
    return parser.helpText();
}

int show(Outcome::Kind what, const std::function<QString()> &help, const QString &name, int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(name);
    QCoreApplication::setApplicationVersion(QStringLiteral(TACHYLINE_VERSION));
    const QString text = what == Outcome::ShowHelp
        ? help()
        : QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() + '\n';
    std::fputs(qPrintable(text), stdout);
    return 0;
}

} // namespace SettingsEngine
