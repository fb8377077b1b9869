// SPDX-License-Identifier: GPL-3.0-or-later
// tachyline-monitor: shows what the companion sees in the published cruise block.
#include "block/cruiseblockreader.h"

#include "block/sharedcruiseblock.h"
#include "process/processsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {
constexpr int pollMs = 20; // a reader has no way to be told of a change: it looks 50 times a second
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tachyline-monitor");
    QCoreApplication::setApplicationVersion(QStringLiteral(TACHYLINE_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Prints a line whenever what it shows of Tachyline's cruise block changes: speed and target\n"
        "in m/s (to a tenth) and km/h, and whether cruise is engaged. Engaged counts only while the\n"
        "block's beat moves: when it stands still for half a second the line says \"stale\" (Tachyline\n"
        "stopped or was killed), and cruise counts as off. It only reads the block and never creates it.");
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption once("once",
        "Print the block as it is now and exit (2 when there is none, 1 when it is another user's); while it says "
        "engaged, watch its beat for half a second first.");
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
        if (reader.stale())
            line += " stale (the beat stands still: cruise counts as off)";
        if (parser.isSet(bytes))
            line += "  bytes " + QString::fromLatin1(raw.toHex(' '));
        return line;
    };

    if (parser.isSet(once)) {
        if (!reader.attach()) {
            if (!reader.errorString().isEmpty()) {
                out << reader.errorString() << Qt::endl;
                return 1;
            }
            out << "No cruise block named " << blockName << ": is Tachyline running?" << Qt::endl;
            return 2;
        }
        // Engaged means something only while the beat moves: watch it move, or stand still.
        reader.engagedAndAlive();
        const quint16 firstBeat = reader.read().beat;
        while (reader.read().engaged == 1 && reader.read().beat == firstBeat && !reader.stale()) {
            QThread::msleep(pollMs);
            reader.engagedAndAlive();
        }
        out << describe(reader.bytes()) << Qt::endl;
        return 0;
    }

    ProcessSignals::install();
    ProcessSignals processSignals;
    bool saidMissing = false;
    QString saidRefused;
    QString lastLine; // nothing said yet: every line differs
    QTimer poll;
    auto look = [&] {
        if (!reader.attach()) {
            // Once each: there is none, or there is one this user cannot read.
            if (!reader.errorString().isEmpty() && reader.errorString() != saidRefused)
                out << reader.errorString() << Qt::endl;
            else if (reader.errorString().isEmpty() && !saidMissing)
                out << "No cruise block named " << blockName << " yet: is Tachyline running? Waiting..." << Qt::endl;
            saidRefused = reader.errorString();
            saidMissing = saidMissing || saidRefused.isEmpty();
            return;
        }
        saidRefused.clear();
        reader.engagedAndAlive();
        // A line when what it shows changes, the stale state among it: with
        // telemetry at 100 datagrams a second the speed moves all the time,
        // mostly by less than the line shows, and the beat moves with every copy.
        const QString line = describe(reader.bytes());
        if (line != lastLine)
            out << stamp() << "  " << line << Qt::endl;
        lastLine = line;
    };
    QObject::connect(&poll, &QTimer::timeout, look);
    look();
    poll.start(pollMs);
    return app.exec();
}
