// tachyline-monitor: shows what the companion sees in the published cruise block.
#include "cruiseblockreader.h"

#include "app/sharedcruiseblock.h"
#include "app/stopsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QTimer>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tachyline-monitor");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Prints a line whenever Tachyline's cruise block changes: speed and target in m/s and km/h,\n"
        "and whether cruise is engaged. It only reads the block and never creates it.");
    parser.addHelpOption();
    const QCommandLineOption once("once", "Print the block as it is now and exit (2 when there is none).");
    const QString defaultName = QString::fromLatin1(cruiseBlockName);
    const QCommandLineOption name(
        "name", QStringLiteral("Read the block named <name> (default %1).").arg(defaultName), "name", defaultName);
    const QCommandLineOption bytes("bytes", "Also print the block's 12 bytes as they are, in hex.");
    parser.addOptions({ once, name, bytes });
    parser.process(app);

    QTextStream out(stdout);
    const QString blockName = parser.value(name);
    CruiseBlockReader reader(blockName.toStdString());
    auto stamp = [] { return QDateTime::currentDateTime().toString("HH:mm:ss.zzz"); };
    auto describe = [&](const QByteArray &raw) {
        QString line = CruiseBlockReader::decode(raw).describe();
        if (parser.isSet(bytes))
            line += "  bytes " + QString::fromLatin1(raw.toHex(' '));
        return line;
    };

    if (parser.isSet(once)) {
        if (!reader.attach()) {
            out << "No cruise block named " << blockName << ": is Tachyline running?" << Qt::endl;
            return 2;
        }
        out << describe(reader.bytes()) << Qt::endl;
        return 0;
    }

    StopSignals stopSignals;
    bool saidMissing = false;
    bool first = true;
    QByteArray last;
    QTimer poll;
    // A reader has no way to be told of a change: it looks 50 times a second.
    auto look = [&] {
        if (!reader.attach()) {
            if (!saidMissing)
                out << "No cruise block named " << blockName << " yet: is Tachyline running? Waiting..." << Qt::endl;
            saidMissing = true;
            return;
        }
        // Byte for byte: a NaN that stays a NaN is no change.
        const QByteArray now = reader.bytes();
        if (first || now != last)
            out << stamp() << "  " << describe(now) << Qt::endl;
        first = false;
        last = now;
    };
    QObject::connect(&poll, &QTimer::timeout, look);
    look();
    poll.start(20);
    return app.exec();
}
