#include "cruisecommand.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {
const QString commandWord = QStringLiteral("cc");
const QString typedPrefix = QStringLiteral("/o ");

// A number as the driver types it, with a dot for decimals; nothing else.
std::optional<double> speedIn(const QString &text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

CruiseCommand command(CruiseCommand::Kind kind, double kmh = 0.0)
{
    CruiseCommand c;
    c.kind = kind;
    c.kmh = kmh;
    return c;
}
} // namespace

std::optional<CruiseCommand> CruiseCommand::parse(const QString &line)
{
    QString text = line.trimmed();
    if (text.startsWith(typedPrefix, Qt::CaseInsensitive))
        text = text.mid(typedPrefix.size()).trimmed();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // "cc" as a word of its own: "ccw" may be another program's.
    if (words.isEmpty() || words.first().compare(commandWord, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (words.size() != 2)
        return command(Usage);

    const QString argument = words.at(1).toLower();
    if (argument == QLatin1String("on"))
        return command(Resume);
    if (argument == QLatin1String("off"))
        return command(Off);
    const bool relative = argument.startsWith(QLatin1Char('+')) || argument.startsWith(QLatin1Char('-'));
    const QString number = relative ? argument.mid(1) : argument;
    const std::optional<double> kmh = number.isEmpty() || !(number.at(0).isDigit() || number.at(0) == QLatin1Char('.'))
        ? std::nullopt
        : speedIn(number);
    if (!kmh)
        return command(Usage);
    if (relative)
        return command(Change, argument.startsWith(QLatin1Char('-')) ? -*kmh : *kmh);
    return command(Hold, *kmh);
}

QString CruiseCommand::usage()
{
    return QStringLiteral("Tachyline: cc 80 holds 80 km/h, cc +5 / cc -5 change it, cc on resumes, cc off");
}
