#include "settingoptions.h"

#include "comm/outgaugeforwarder.h"
#include "comm/simulatorendpoints.h"

namespace SettingOptions {

namespace {
constexpr int maximumPasswordLength = 16; // the init packet's Admin field

bool portNumber(const QString &text, quint16 *port)
{
    bool ok = false;
    const uint number = text.trimmed().toUInt(&ok);
    if (!ok || number < 1 || number > 65535)
        return false;
    *port = quint16(number);
    return true;
}

QString port(const QString &value, quint16 *into)
{
    if (!portNumber(value, into))
        return QStringLiteral("\"%1\" is not a port (a number from 1 to 65535)").arg(value);
    return QString();
}

QString insimPort(Reading &reading, const QStringList &values, const QString &)
{
    return port(values.constFirst(), &reading.settings.insimPort);
}

QString outgaugePort(Reading &reading, const QStringList &values, const QString &)
{
    return port(values.constFirst(), &reading.settings.outgaugePort);
}

// The targets as the driver wrote them, from one place: the command line's
// (every --forward-outgauge) replaces the file's list.
QString forward(Reading &reading, const QStringList &values, const QString &where)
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
            return QStringLiteral("\"%1\" is not HOST:PORT (an address such as 127.0.0.1, and a port from 1 to 65535)")
                .arg(text);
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

QString units(Reading &reading, const QStringList &values, const QString &)
{
    const QString unit = values.constFirst().trimmed().toLower();
    for (const UnitName &u : unitNames) {
        if (unit == QLatin1String(u.name)) {
            reading.settings.units = u.units;
            return QString();
        }
    }
    return QStringLiteral("\"%1\" is not kmh, mph or game").arg(values.constFirst());
}

QString panel(Reading &reading, const QStringList &values, const QString &)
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

QString followGap(Reading &reading, const QStringList &values, const QString &)
{
    const QString &value = values.constFirst();
    if (value.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0) {
        reading.settings.followGap = 0.0;
        return QString();
    }
    bool ok = false;
    const double seconds = value.trimmed().toDouble(&ok);
    if (!ok || !FollowGap::isChoice(seconds))
        return QStringLiteral("\"%1\" is not a time gap (seconds, from %2 to %3, or off)")
            .arg(value)
            .arg(FollowGap::shortest, 0, 'f', 1)
            .arg(FollowGap::longest, 0, 'f', 1);
    reading.settings.followGap = seconds;
    return QString();
}

// Sent as it is, in the init packet's 16 bytes: never cut, never changed,
// and never shown, not even in a refusal.
QString password(Reading &reading, const QStringList &values, const QString &)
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
} // namespace

// Every option, once: its key, how it is shown, where it may come from, and
// what reads it. The defaults are the constants that the program uses.
const QList<OptionRow> &optionRows()
{
    static const QList<OptionRow> rows = {
        { QStringLiteral("insim-port"), QStringLiteral("port"),
            QStringLiteral("The simulator's InSim port, as typed in /insim (default %1).").arg(LFSComm::insimPort),
            CommandLine | File, false, insimPort, QString() },
        { QStringLiteral("outgauge-port"), QStringLiteral("port"),
            QStringLiteral("The port to receive telemetry on, as OutGauge Port in cfg.txt (default %1).")
                .arg(LFSComm::outgaugePort),
            CommandLine | File, false, outgaugePort, QString() },
        { forwardKey, QStringLiteral("host:port"),
            QStringLiteral("Pass every telemetry datagram on, unchanged, to this address as well (a dashboard's); "
                           "may be given more than once."),
            CommandLine | File, true, forward, QString() },
        { QStringLiteral("units"), QStringLiteral("unit"),
            QStringLiteral("kmh, mph, or game (the unit the driver chose in the game): the unit of the status "
                           "button, the click steps and the typed commands (default %1).")
                .arg(nameOf(Settings().units)),
            CommandLine | File, false, units, QString() },
        { QStringLiteral("panel-position"), QStringLiteral("left,top"),
            QStringLiteral("The panel's top-left corner in the simulator's 0..%1 button grid (default %2,%3).")
                .arg(PanelLayout::gridSize)
                .arg(PanelLayout::defaultLeft)
                .arg(PanelLayout::defaultTop),
            CommandLine | File, false, panel, QString() },
        { QStringLiteral("follow-gap"), QStringLiteral("seconds|off"),
            QStringLiteral("Follow a slower car ahead at this time gap between bumpers, %1 to %2 seconds, or "
                           "off (default off): the target is lowered behind it, and cruise handed back when "
                           "anything on the driver's path is too close.")
                .arg(FollowGap::shortest, 0, 'f', 1)
                .arg(FollowGap::longest, 0, 'f', 1),
            CommandLine | File, false, followGap, QString() },
        { configKey, QStringLiteral("file"),
            QStringLiteral("The settings file (default: %1 beside the program, else in the user's "
                           "configuration folder).")
                .arg(fileName),
            CommandLine, false, nullptr, QString() },
        // Never on the command line, where the process list would show it.
        { QStringLiteral("admin-password"), QString(), QString(), File | Environment, false, password,
            QStringLiteral("TACHYLINE_ADMIN_PASSWORD") },
    };
    return rows;
}

const OptionRow *rowFor(const QString &key, Source source)
{
    for (const OptionRow &row : optionRows()) {
        if (row.key == key && (row.sources & source))
            return &row;
    }
    return nullptr;
}

QList<QCommandLineOption> commandLineOptions()
{
    QList<QCommandLineOption> options;
    for (const OptionRow &row : optionRows()) {
        if (row.sources & CommandLine)
            options.append(QCommandLineOption(row.key, row.help, row.valueName));
    }
    return options;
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
