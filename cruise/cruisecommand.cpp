// SPDX-License-Identifier: GPL-3.0-or-later
#include "cruisecommand.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {
const QString commandWord = QStringLiteral("cc");
const QString typedPrefix = QStringLiteral("/o ");

// A number as the driver types it, with a dot for decimals; nothing else: no
// group separators either ("1,000" is no thousand, "0,100" no hundred).
std::optional<double> speedIn(const QString &text)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = c.toDouble(text, &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

CruiseCommand command(CruiseCommand::Kind kind, double amount = 0.0)
{
    CruiseCommand c;
    c.kind = kind;
    c.amount = amount;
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
    const QString second = words.value(1).toLower();
    if (second == QLatin1String("set") || second == QLatin1String("coast") || second == QLatin1String("accel")) {
        // As the panel's buttons: a left click, or with "large" a right one.
        const Kind button = second == QLatin1String("accel") ? ResumeAccel : SetCoast;
        if (words.size() == 2)
            return command(button, 0.0);
        if (words.size() == 3 && words.at(2).compare(QLatin1String("large"), Qt::CaseInsensitive) == 0)
            return command(button, 1.0);
        return command(Usage);
    }
    if (words.size() == 2 && second == QLatin1String("follow"))
        return command(FollowToggle);
    if (words.size() == 3 && second == QLatin1String("follow")) {
        const QString gap = words.at(2).toLower();
        if (gap == QLatin1String("off"))
            return command(Follow, 0.0);
        const std::optional<double> seconds = gap.at(0).isDigit() ? speedIn(gap) : std::nullopt;
        return seconds && *seconds > 0.0 ? command(Follow, *seconds) : command(Usage);
    }
    if (words.size() != 2)
        return command(Usage);

    const QString argument = words.at(1).toLower();
    if (argument == QLatin1String("on"))
        return command(Resume);
    if (argument == QLatin1String("off"))
        return command(Off);
    const bool relative = argument.startsWith(QLatin1Char('+')) || argument.startsWith(QLatin1Char('-'));
    const QString number = relative ? argument.mid(1) : argument;
    const std::optional<double> amount
        = number.isEmpty() || !(number.at(0).isDigit() || number.at(0) == QLatin1Char('.')) ? std::nullopt
                                                                                            : speedIn(number);
    if (!amount)
        return command(Usage);
    if (relative)
        return command(Change, argument.startsWith(QLatin1Char('-')) ? -*amount : *amount);
    return command(Hold, *amount);
}

QString CruiseCommand::usage(const QString &unit)
{
    return QStringLiteral(
        "Tachyline: cc 80 holds 80 %1, cc +5 / cc -5 change it, cc on resumes, cc off, cc follow 2|off")
        .arg(unit);
}

CruiseControl::Outcome CruiseCommand::applyTo(CruiseControl &cruise) const
{
    switch (kind) {
    case Hold: return cruise.hold(cruise.fromDriverUnit(amount));
    case Change: return cruise.change(cruise.fromDriverUnit(amount));
    case Resume: return cruise.resume();
    case Off: return cruise.drop(); // as a pedal does: the held speed stays for cc on and Resume
    case Follow: return cruise.setFollowGap(amount);
    case FollowToggle: return cruise.toggleFollowing();
    case SetCoast: return cruise.coast(amount > 0.0 ? cruise.largeClickStep() : cruise.smallClickStep());
    case ResumeAccel: return cruise.accel(amount > 0.0 ? cruise.largeClickStep() : cruise.smallClickStep());
    case Usage: break;
    }
    return {};
}

CruiseCommand::Answer CruiseCommand::answer(const CruiseControl::Outcome &outcome, const CruiseControl &cruise) const
{
    using Refusal = CruiseControl::Refusal;
    const QString unit = QString::fromLatin1(cruise.unitName());
    switch (outcome.refusal) {
    case Refusal::None: break;
    case Refusal::NotInGame: return { QStringLiteral("Tachyline: not in the game"), true };
    case Refusal::NotAllowed: return { QStringLiteral("Tachyline: cruise is not allowed in this session"), true };
    case Refusal::NoTelemetry: return { QStringLiteral("Tachyline: no telemetry"), true };
    case Refusal::NothingToResume: return { QStringLiteral("Tachyline: no held speed to resume"), true };
    case Refusal::NoCar: return { QStringLiteral("Tachyline: no car in the telemetry"), true };
    case Refusal::NoPlayerList: return { QStringLiteral("Tachyline: no player list yet"), true };
    case Refusal::NotYourCar: return { QStringLiteral("Tachyline: that is not your car"), true };
    case Refusal::NotMoving: return { QStringLiteral("Tachyline: the car must be moving"), true };
    case Refusal::Off: return { QStringLiteral("Tachyline: cruise is off; cc on resumes it"), true };
    case Refusal::TooSlow:
        return { QStringLiteral("Tachyline: %1 %2 is too slow to hold").arg(amount).arg(unit), true };
    case Refusal::NoSuchGap:
        return { QStringLiteral("Tachyline: a gap of %1 to %2 s, or off")
                     .arg(FollowGap::shortest, 0, 'f', 1)
                     .arg(FollowGap::longest, 0, 'f', 1),
            true };
    case Refusal::TooFast: {
        // A whole number in the driver's unit.
        const double most = std::round(cruise.toDriverUnit(cruise.maximumSpeed()));
        return { QStringLiteral("Tachyline: %1 %2 at most").arg(most).arg(unit), true };
    }
    }
    if (kind == Usage)
        return { usage(unit), true };
    if (kind == Off)
        return { QStringLiteral("Tachyline: cruise off"), false };
    if ((kind == Follow || kind == FollowToggle) && cruise.followGap() == 0.0)
        return { QStringLiteral("Tachyline: following off"), false };
    if (kind == Follow || kind == FollowToggle)
        return { QStringLiteral("Tachyline: following at %1 s").arg(cruise.followGap(), 0, 'f', 1), false };
    return { QStringLiteral("Tachyline: holding ") + cruise.speedText(cruise.heldSpeed()), false };
}
