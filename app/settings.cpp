#include "settings.h"

#include "app/settingsfile.h"
#include "comm/outgaugeforwarder.h"
#include "comm/simulatorendpoints.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <iterator>

#ifdef _WIN32
#    include <windows.h>

#    include <shellapi.h> // after windows.h, which it needs
#endif

namespace {
const QString insimPortKey = QStringLiteral("insim-port");
const QString outgaugePortKey = QStringLiteral("outgauge-port");
const QString forwardKey = QStringLiteral("forward-outgauge");
const QString unitsKey = QStringLiteral("units");
const QString panelKey = QStringLiteral("panel-position");
const QString configKey = QStringLiteral("config");
const QString passwordKey = QStringLiteral("admin-password");
const QString passwordVariable = QStringLiteral("TACHYLINE_ADMIN_PASSWORD");
const QString fileName = QStringLiteral("tachyline.ini");

QList<QCommandLineOption> options()
{
    return {
        { insimPortKey, QStringLiteral("The simulator's InSim port, as typed in /insim (default 29999)."),
            QStringLiteral("port") },
        { outgaugePortKey,
            QStringLiteral("The port to receive telemetry on, as OutGauge Port in cfg.txt (default 30000)."),
            QStringLiteral("port") },
        { forwardKey,
            QStringLiteral("Pass every telemetry datagram on, unchanged, to this address as well (a dashboard's); "
                           "may be given more than once."),
            QStringLiteral("host:port") },
        { unitsKey,
            QStringLiteral("kmh, mph, or game (the unit the driver chose in the game): the unit of the status "
                           "button, the click steps and the typed commands (default kmh)."),
            QStringLiteral("unit") },
        { panelKey,
            QStringLiteral("The panel's top-left corner in the simulator's 0..200 button grid (default 20,20)."),
            QStringLiteral("left,top") },
        { configKey,
            QStringLiteral("The settings file (default: tachyline.ini beside the program, else in the user's "
                           "configuration folder)."),
            QStringLiteral("file") },
    };
}

// Reads and checks the values: every one from the command line or the file,
// into the settings, or a refusal that names where it came from.
class ValueReader
{
public:
    explicit ValueReader(Settings &settings)
        : settings(settings)
    {
    }

    QString refusal;

    bool take(const QString &key, const QString &value, const QString &where)
    {
        if (key == insimPortKey)
            return port(value, where, &settings.insimPort);
        if (key == outgaugePortKey)
            return port(value, where, &settings.outgaugePort);
        if (key == forwardKey)
            return forward(value.split(QLatin1Char(','), Qt::SkipEmptyParts), where);
        if (key == unitsKey)
            return units(value, where);
        if (key == panelKey)
            return panel(value, where);
        return refuse(where, QStringLiteral("no such setting"));
    }

    // The targets as the driver wrote them, from one place: the command line's
    // (every --forward-outgauge) replaces the file's list.
    bool forward(const QStringList &targets, const QString &where)
    {
        settings.forwardOutGauge.clear();
        written.clear();
        forwardWhere = where;
        for (const QString &target : targets) {
            const QString text = target.trimmed();
            const int colon = int(text.lastIndexOf(QLatin1Char(':')));
            QString host = colon > 0 ? text.left(colon) : QString();
            if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
                host = host.mid(1, host.size() - 2);
            Settings::Endpoint endpoint;
            endpoint.address
                = host == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(host);
            if (colon <= 0 || endpoint.address.isNull() || !portNumber(text.mid(colon + 1), &endpoint.port))
                return refuse(where,
                    QStringLiteral("\"%1\" is not HOST:PORT (an address such as 127.0.0.1, and a port from 1 to 65535)")
                        .arg(text));
            // ::ffff:127.0.0.1 is 127.0.0.1, and reaches what it reaches.
            bool mapped = false;
            const quint32 v4 = endpoint.address.toIPv4Address(&mapped);
            if (mapped)
                endpoint.address = QHostAddress(v4);
            settings.forwardOutGauge << endpoint;
            written << text;
        }
        return true;
    }

    // Once every value is in: no target that loops back, none twice, not too many.
    bool targetsSound()
    {
        const QList<Settings::Endpoint> &targets = settings.forwardOutGauge;
        if (targets.size() > LFSComm::OutGaugeForwarder::maximumTargets)
            return refuse(forwardWhere,
                QStringLiteral("%1 targets: at most %2")
                    .arg(targets.size())
                    .arg(LFSComm::OutGaugeForwarder::maximumTargets));
        for (int i = 0; i < targets.size(); ++i) {
            const Settings::Endpoint &target = targets.at(i);
            // Where the telemetry socket listens; 0.0.0.0 is taken for this computer.
            const bool telemetryAddress = target.address == LFSComm::simulatorAddress()
                || target.address == QHostAddress(QHostAddress::AnyIPv4);
            if (telemetryAddress && target.port == settings.outgaugePort)
                return refuse(forwardWhere,
                    QStringLiteral("\"%1\" is Tachyline's own telemetry port: every datagram would come back to it")
                        .arg(written.at(i)));
            if (isUnspecified(target.address))
                return refuse(forwardWhere,
                    QStringLiteral("\"%1\" names no address to send to (this computer is 127.0.0.1)")
                        .arg(written.at(i)));
            for (int j = 0; j < i; ++j) {
                if (targets.at(j).address == target.address && targets.at(j).port == target.port)
                    return refuse(forwardWhere,
                        QStringLiteral("\"%1\" names %2 a second time").arg(written.at(i), target.text()));
            }
        }
        return true;
    }

    bool targetsFromCommandLine() const { return forwardWhere.startsWith(QLatin1String("--")); }

    // Sent as it is, in the init packet's 16 bytes: never cut, never changed,
    // and never shown, not even in a refusal.
    bool password(const QString &value, const QString &where)
    {
        if (value.size() > maximumPasswordLength)
            return refuse(
                where, QStringLiteral("longer than the %1 characters the simulator takes").arg(maximumPasswordLength));
        for (const QChar c : value) {
            if (c.unicode() > 0xff || c.unicode() < 0x20)
                return refuse(where,
                    QStringLiteral("a character the simulator cannot take (letters, digits and the signs of "
                                   "Latin-1 only)"));
        }
        settings.adminPassword = value;
        return true;
    }

private:
    bool refuse(const QString &where, const QString &why)
    {
        refusal = where + QStringLiteral(": ") + why;
        return false;
    }

    static bool portNumber(const QString &text, quint16 *port)
    {
        bool ok = false;
        const uint number = text.trimmed().toUInt(&ok);
        if (!ok || number < 1 || number > 65535)
            return false;
        *port = quint16(number);
        return true;
    }

    bool port(const QString &value, const QString &where, quint16 *into)
    {
        if (!portNumber(value, into))
            return refuse(where, QStringLiteral("\"%1\" is not a port (a number from 1 to 65535)").arg(value));
        return true;
    }

    bool units(const QString &value, const QString &where)
    {
        const QString unit = value.trimmed().toLower();
        if (unit == QLatin1String("kmh"))
            settings.units = Settings::Units::Kmh;
        else if (unit == QLatin1String("mph"))
            settings.units = Settings::Units::Mph;
        else if (unit == QLatin1String("game"))
            settings.units = Settings::Units::FollowGame;
        else
            return refuse(where, QStringLiteral("\"%1\" is not kmh, mph or game").arg(value));
        return true;
    }

    bool panel(const QString &value, const QString &where)
    {
        const QStringList parts = value.split(QLatin1Char(','));
        bool leftOk = false;
        bool topOk = false;
        const int left = parts.value(0).trimmed().toInt(&leftOk);
        const int top = parts.value(1).trimmed().toInt(&topOk);
        if (parts.size() != 2 || !leftOk || !topOk)
            return refuse(where, QStringLiteral("\"%1\" is not LEFT,TOP (two whole numbers)").arg(value));
        const int maxLeft = Settings::screenSize - Settings::panelWidth;
        const int maxTop = Settings::screenSize - Settings::panelHeight;
        if (left < 0 || top < 0 || left > maxLeft || top > maxTop)
            return refuse(where,
                QStringLiteral("%1 puts a button outside the screen's 0..200: the left at most %2, the top at most %3")
                    .arg(value)
                    .arg(maxLeft)
                    .arg(maxTop));
        settings.panelLeft = left;
        settings.panelTop = top;
        return true;
    }

    static bool isUnspecified(const QHostAddress &address)
    {
        return address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6);
    }

    static constexpr int maximumPasswordLength = 16; // the init packet's Admin field

    Settings &settings;
    QString forwardWhere;
    QStringList written; // the targets as written, for the refusals
};

QString directoryOfThisProgram(const char *argv0)
{
#ifdef _WIN32
    Q_UNUSED(argv0);
    wchar_t path[MAX_PATH * 2];
    const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    if (self.exists())
        return QFileInfo(self.symLinkTarget()).absolutePath();
    return QFileInfo(QString::fromLocal8Bit(argv0)).absolutePath();
#endif
}
} // namespace

QString Settings::Endpoint::text() const
{
    return LFSComm::endpointText(address, port);
}

Settings::Places Settings::Places::ofThisProgram(const char *argv0)
{
    // Named as the settings' folder is named, before any application object.
    QCoreApplication::setApplicationName(QStringLiteral("tachyline"));
    Places places;
    places.programDirectory = directoryOfThisProgram(argv0);
    places.configDirectory = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return places;
}

QStringList Settings::commandLine(int argc, char *argv[])
{
    QStringList arguments;
#ifdef _WIN32
    // The wide command line: the 8-bit argv loses what the code page cannot say.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    if (wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
#else
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    return arguments;
}

Settings::Settings()
    : insimPort(LFSComm::insimPort)
    , outgaugePort(LFSComm::outgaugePort)
{
}

Settings::Outcome Settings::readFrom(
    const QStringList &arguments, const QProcessEnvironment &environment, const Places &places)
{
    Outcome outcome;
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("tachyline"))).fileName();
    const auto refuse = [&](const QString &line) {
        outcome.kind = Outcome::Refuse;
        outcome.refusal = program + QStringLiteral(": ") + line;
        return outcome;
    };

    QCommandLineParser parser;
    parser.addOptions(options());
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help"), QStringLiteral("help-all") }, QString());
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") }, QString());
    parser.addOption(help);
    parser.addOption(version);
    const QString usage = QStringLiteral("\nUsage: %1 [options]; %1 --help says which").arg(program);
    if (!parser.parse(arguments))
        return refuse(parser.errorText() + usage);
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("\"%1\" is no option").arg(parser.positionalArguments().first()) + usage);
    if (parser.isSet(help)) {
        outcome.kind = Outcome::ShowHelp;
        return outcome;
    }
    if (parser.isSet(version)) {
        outcome.kind = Outcome::ShowVersion;
        return outcome;
    }

    // Said once, or a mistake: the last of two would win unseen.
    for (const QCommandLineOption &option : options()) {
        const QString key = option.names().constFirst();
        if (key != forwardKey && parser.values(key).size() > 1)
            return refuse(QStringLiteral("--%1: given more than once").arg(key) + usage);
    }

    // The file first, then the command line over it.
    ValueReader values(*this);
    const QString besideProgram = QDir(places.programDirectory).filePath(fileName);
    const QString inConfig = QDir(places.configDirectory).filePath(fileName);
    if (parser.isSet(configKey) && parser.value(configKey).isEmpty())
        return refuse(QStringLiteral("--config \"\": no such file"));
    // A link that leads nowhere is there too: it is refused, not passed over.
    const auto present = [](const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); };
    file = parser.isSet(configKey)                               ? parser.value(configKey)
        : present(besideProgram)                                 ? besideProgram
        : !places.configDirectory.isEmpty() && present(inConfig) ? inConfig
                                                                 : QString();
    if (!file.isEmpty()) {
        SettingsFile settingsFile(file);
        if (!settingsFile.read())
            return refuse(settingsFile.refusal());
        for (const SettingsFile::Entry &entry : settingsFile.entries()) {
            const bool taken = entry.key == passwordKey ? values.password(entry.value, entry.where)
                                                        : values.take(entry.key, entry.value, entry.where);
            if (!taken)
                return refuse(values.refusal);
        }
    }
    for (const QCommandLineOption &option : options()) {
        const QString key = option.names().constFirst();
        if (key == configKey || !parser.isSet(key))
            continue;
        const QString where = QStringLiteral("--") + key;
        const bool taken = key == forwardKey
            ? values.forward(
                parser.values(key).join(QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts), where)
            : values.take(key, parser.value(key), where);
        if (!taken)
            return refuse(values.refusal + usage);
    }
    // The environment over the file; on the command line the password would
    // show in the process list.
    if (environment.contains(passwordVariable)
        && !values.password(environment.value(passwordVariable), passwordVariable))
        return refuse(values.refusal);
    if (!values.targetsSound())
        return refuse(values.refusal + (values.targetsFromCommandLine() ? usage : QString()));
    return outcome;
}

QString Settings::helpText()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Tachyline: a cruise control for Live for Speed. Every option may also be a key of the "
                       "settings file (without the dashes), and the file may hold admin-password, which the "
                       "environment's TACHYLINE_ADMIN_PASSWORD overrides."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions(options());
    return parser.helpText();
}
