// tachyline-monitor: shows what the companion sees in the published cruise block.
#include "cruiseblockreader.h"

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
    const QCommandLineOption name(
        "name", "Read the block named <name> (default TACHYL_SHARED).", "name", "TACHYL_SHARED");
    parser.addOptions({ once, name });
    parser.process(app);

    QTextStream out(stdout);
    const QString blockName = parser.value(name);
    CruiseBlockReader reader(blockName.toStdString());
    auto stamp = [] { return QDateTime::currentDateTime().toString("HH:mm:ss.zzz"); };

    if (parser.isSet(once)) {
        if (!reader.attach()) {
            out << "No cruise block named " << blockName << ": is Tachyline running?" << Qt::endl;
            return 2;
        }
        out << reader.read().describe() << Qt::endl;
        return 0;
    }

    StopSignals stopSignals;
    bool saidMissing = false;
    bool first = true;
    CruiseBlockReader::Reading last;
    QTimer poll;
    // A reader has no way to be told of a change: it looks 50 times a second.
    auto look = [&] {
        if (!reader.attach()) {
            if (!saidMissing)
                out << "No cruise block named " << blockName << " yet: is Tachyline running? Waiting..." << Qt::endl;
            saidMissing = true;
            return;
        }
        const CruiseBlockReader::Reading now = reader.read();
        if (first || now != last)
            out << stamp() << "  " << now.describe() << Qt::endl;
        first = false;
        last = now;
    };
    QObject::connect(&poll, &QTimer::timeout, look);
    look();
    poll.start(20);
    return app.exec();
}
