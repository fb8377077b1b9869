// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingoptions.h"

#include "comm/outgaugeforwarder.h"
#include "comm/simulatorendpoints.h"

namespace SettingOptions {

namespace {
constexpr int maximumPasswordLength = 16; // the init packet's Admin field

// Every port of the set-up: the simulator's two and a forwarding target's.
constexpr Range ports{ 1, 65535 };
const QString portValues = QStringLiteral("1 to 65535");

bool portNumber(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint number = text.trimmed().toUInt(&ok);
    if (!ok || !ports.contains(number))
        return false;
    *port = quint16(number);
    return true;
}

QString port(const QString &value, quint16 *into)
{
    if (!portNumber(value, into))
        return QStringLiteral("\"%1\" is not a port (a number from %2)").arg(value, portValues);
    return QString();
}

QString insimPort(Reading &reading, const QStringList &values, const QString &, const OptionRow &)
{
    return port(values.constFirst(), &reading.settings.insimPort);
}

QString outgaugePort(Reading &reading, const QStringList &values, const QString &, const OptionRow &)
{
    return port(values.constFirst(), &reading.settings.outgaugePort);
}

// The targets as the driver wrote them, from one place: the command line's
// (every --forward-outgauge) replaces the file's list.
QString forward(Reading &reading, const QStringList &values, const QString &where, const OptionRow &)
{
    reading.settings.forwardOutGauge.clear();
    reading.forwardWritten.clear();
    reading.forwardWhere = where;
    for (const QString &target : values.join(QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString text = target.trimmed();
        const int colon = int(text.lastIndexOf(QLatin1Char(':')));
        QString host = colon > 0 ? text.left(colon) : QString();
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        Settings::Endpoint endpoint;
        endpoint.address
            = host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
        if (colon <= 0 || endpoint.address.isNull() || !portNumber(text.mid(colon + 1), &endpoint.port))
            return QStringLiteral("\"%1\" is not HOST:PORT (an address such as 127.0.0.1, and a port from %2)")
                .arg(text, portValues);
        // ::ffff:127.0.0.1 is 127.0.0.1, and reaches what it reaches.
        bool mapped = false;
        const quint32 v4 = endpoint.address.toIPv4Address(&mapped);
        if (mapped)
            endpoint.address = QHostAddress(v4);
        reading.settings.forwardOutGauge << endpoint;
        reading.forwardWritten << text;
    }
    return QString();
}

struct UnitName
{
    Settings::Units units;
    const char *name;
};
constexpr UnitName unitNames[]
    = { { Settings::Units::Kmh, "kmh" }, { Settings::Units::Mph, "mph" }, { Settings::Units::FollowGame, "game" } };

QString nameOf(Settings::Units units)
{
    for (const UnitName &u : unitNames) {
        if (u.units == units)
            return QLatin1String(u.name);
    }
    return QString();
}

QString units(Reading &reading, const QStringList &values, const QString &, const OptionRow &row)
{
    const QString unit = values.constFirst().trimmed().toLower();
    for (const UnitName &u : unitNames) {
        if (unit == QLatin1String(u.name)) {
            reading.settings.units = u.units;
            return QString();
        }
    }
    return QStringLiteral("\"%1\" is not %2").arg(values.constFirst(), row.values);
}

QString panel(Reading &reading, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    const QStringList parts = value.split(QLatin1Char(','));
    bool leftOk = false;
    bool topOk = false;
    const int left = parts.value(0).trimmed().toInt(&leftOk);
    const int top = parts.value(1).trimmed().toInt(&topOk);
    if (parts.size() != 2 || !leftOk || !topOk)
        return QStringLiteral("\"%1\" is not LEFT,TOP (two whole numbers)").arg(value);
    const int maxLeft = PanelLayout::gridSize - PanelLayout::width;
    const int maxTop = PanelLayout::gridSize - PanelLayout::height;
    if (left < 0 || top < 0 || left > maxLeft || top > maxTop)
        return QStringLiteral("%1 puts a button outside the screen's 0..%2: the left at most %3, the top at most %4")
            .arg(value)
            .arg(PanelLayout::gridSize)
            .arg(maxLeft)
            .arg(maxTop);
    reading.settings.panelLeft = left;
    reading.settings.panelTop = top;
    return QString();
}

QString followGap(Reading &reading, const QStringList &values, const QString &, const OptionRow &row)
{
    const QString &value = values.constFirst();
    if (value.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        reading.settings.followGap = 0.0;
        return QString();
    }
    bool ok = false;
    const double seconds = value.trimmed().toDouble(&ok);
    if (!ok || !row.range.contains(seconds))
        return QStringLiteral("\"%1\" is not a time gap (%2)").arg(value, row.values);
    reading.settings.followGap = seconds;
    return QString();
}

// Sent as it is, in the init packet's 16 bytes: never cut, never changed,
// and never shown, not even in a refusal.
QString send(Reading &reading, const QStringList &values, const QString &, const OptionRow &)
{
    // Line breaks would make more than the one command.
    const QString command = values.constFirst().simplified();
    if (command.isEmpty())
        return QStringLiteral("names no command (such as \"cc 80\")");
    reading.settings.sendCommand = command;
    return QString();
}

QString password(Reading &reading, const QStringList &values, const QString &, const OptionRow &)
{
    const QString &value = values.constFirst();
    if (value.size() > maximumPasswordLength)
        return QStringLiteral("longer than the %1 characters the simulator takes").arg(maximumPasswordLength);
    for (const QChar c : value) {
        if (c.unicode() > 0xff || c.unicode() < 0x20)
            return QStringLiteral(
                "a character the simulator cannot take (letters, digits and the signs of Latin-1 only)");
    }
    reading.settings.adminPassword = value;
    return QString();
}

bool isUnspecified(const QHostAddress &address)
{
    return address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6);
}

QString gapText(double seconds)
{
    return QString::number(seconds, 'f', 1);
}
} // namespace

// Every option, once: its key, how it is shown, what it takes, its default,
// where it may come from, and what reads it. The defaults and bounds are the
// constants that the program uses.
const QList<OptionRow> &optionRows()
{
    const int maxLeft = PanelLayout::gridSize - PanelLayout::width;
    const int maxTop = PanelLayout::gridSize - PanelLayout::height;
    static const QList<OptionRow> rows = {
        { QStringLiteral("insim-port"), QStringLiteral("port"),
            QStringLiteral("The simulator's InSim port, as typed in /insim"), portValues,
            QString::number(LFSComm::insimPort), ports, CommandLine | File, false, insimPort, QString() },
        { QStringLiteral("outgauge-port"), QStringLiteral("port"),
            QStringLiteral("The port to receive telemetry on, as OutGauge Port in cfg.txt"), portValues,
            QString::number(LFSComm::outgaugePort), ports, CommandLine | File, false, outgaugePort, QString() },
        { forwardKey, QStringLiteral("host:port"),
            QStringLiteral("Pass every telemetry datagram on, unchanged, to this address as well (a dashboard's); "
                           "may be given more than once, and in the file is a comma-separated list"),
            QStringLiteral("HOST an IP address or localhost, PORT ") + portValues, QStringLiteral("none"), ports,
            CommandLine | File, true, forward, QString() },
        { QStringLiteral("units"), QStringLiteral("unit"),
            QStringLiteral("The unit of the status button, the click steps and the typed commands; game follows "
                           "the unit the driver chose in the game (km/h until its telemetry says)"),
            QStringLiteral("kmh, mph or game"), nameOf(Settings().units), Range(), CommandLine | File, false, units,
            QString() },
        { QStringLiteral("panel-position"), QStringLiteral("left,top"),
            QStringLiteral("The panel's top-left corner in the simulator's 0..%1 button grid; the three buttons "
                           "keep their places around it")
                .arg(PanelLayout::gridSize),
            QStringLiteral("LEFT 0 to %1, TOP 0 to %2").arg(maxLeft).arg(maxTop),
            QStringLiteral("%1,%2").arg(PanelLayout::defaultLeft).arg(PanelLayout::defaultTop), Range(),
            CommandLine | File, false, panel, QString() },
        { QStringLiteral("follow-gap"), QStringLiteral("seconds|off"),
            QStringLiteral("Follow a slower car ahead at this time gap between bumpers: the target is lowered "
                           "behind it, and cruise handed back when anything on the driver's path is too close"),
            QStringLiteral("%1 to %2 seconds, or off").arg(gapText(FollowGap::shortest), gapText(FollowGap::longest)),
            QStringLiteral("off"), Range{ FollowGap::shortest, FollowGap::longest }, CommandLine | File, false,
            followGap, QString() },
        { sendKey, QStringLiteral("command"),
            QStringLiteral("Send this command to the Tachyline that runs for this user, print its answer and end: "
                           "exit code 0 done, 1 refused, 2 no Tachyline"),
            QStringLiteral("a command as typed after /o: cc 80, cc +5, cc on, cc off, cc follow 2, cc set, cc coast, "
                           "cc accel (with large: the 10 km/h step)"),
            QStringLiteral("none"), Range(), CommandLine, false, send, QString() },
        { configKey, QStringLiteral("file"), QStringLiteral("The settings file"), QString(),
            QStringLiteral("%1 beside the program, else in the user's configuration folder").arg(fileName), Range(),
            CommandLine, false, nullptr, QString() },
        // Never on the command line, where the process list would show it.
        { QStringLiteral("admin-password"), QString(), QString(),
            QStringLiteral("at most %1 Latin-1 characters").arg(maximumPasswordLength), QStringLiteral("none"), Range(),
            File | Environment, false, password, QStringLiteral("TACHYLINE_ADMIN_PASSWORD") },
    };
    return rows;
}

const OptionRow *rowFor(const QString &key, Source source)
{
    return SettingsEngine::rowFor(optionRows(), key, source);
}

QList<QCommandLineOption> commandLineOptions()
{
    return SettingsEngine::commandLineOptions(optionRows());
}

QString takeFile(Reading &reading, const SettingsFile &file)
{
    return SettingsEngine::takeFile(reading, optionRows(), file);
}

// Once every value is in: no target that loops back, none twice, not too many.
QString targetsSound(const Reading &reading)
{
    const QList<Settings::Endpoint> &targets = reading.settings.forwardOutGauge;
    if (targets.size() > LFSComm::OutGaugeForwarder::maximumTargets)
        return QStringLiteral("%1 targets: at most %2")
            .arg(targets.size())
            .arg(LFSComm::OutGaugeForwarder::maximumTargets);
    for (int i = 0; i < targets.size(); ++i) {
        const Settings::Endpoint &target = targets.at(i);
        const QString &written = reading.forwardWritten.at(i);
        // Where the telemetry socket listens; 0.0.0.0 is taken for this computer.
        const bool telemetryAddress
            = target.address == LFSComm::simulatorAddress() || target.address == QHostAddress(QHostAddress::AnyIPv4);
        if (telemetryAddress && target.port == reading.settings.outgaugePort)
            return QStringLiteral("\"%1\" is Tachyline's own telemetry port: every datagram would come back to it")
                .arg(written);
        if (isUnspecified(target.address))
            return QStringLiteral("\"%1\" names no address to send to (this computer is 127.0.0.1)").arg(written);
        for (int j = 0; j < i; ++j) {
            if (targets.at(j).address == target.address && targets.at(j).port == target.port)
                return QStringLiteral("\"%1\" names %2 a second time").arg(written, target.text());
        }
    }
    return QString();
}

} // namespace SettingOptions
