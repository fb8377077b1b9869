// SPDX-License-Identifier: GPL-3.0-or-later
// tachyline-standin: plays the simulator for Tachyline on this machine.
#include "comm/simulatorendpoints.h"
#include "interactivesession.h"
#include "process/processsignals.h"
#include "scriptedsession.h"
#include "standinworld.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("tachyline-standin");

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the simulator for Tachyline: InSim on %1, OutGauge to %2,\n")
            .arg(LFSComm::endpointText(LFSComm::insimPort), LFSComm::endpointText(LFSComm::outgaugePort))
        + "a car on a circuit, the screen's buttons, and the pedal program's own controller holding the\n"
          "published speed.\n"
          "By default it drives one scripted session and exits 0 when Tachyline reacted as expected.\n\n"
        + InteractiveSession::keyHelp());
    parser.addHelpOption();
    const QCommandLineOption interactive("interactive", "Drive it yourself from this terminal.");
    const QCommandLineOption run(
        "run", "Start Tachyline from <path> beside the stand-in, and stop it at the end.", "path");
    const QCommandLineOption rate("rate", "OutGauge datagrams per second (default 100).", "hz", "100");
    const QCommandLineOption withId("with-id", "Send 96-byte OutGauge datagrams, with the ID.");
    const QCommandLineOption mph("mph", "The driver reads mph in the game: the datagrams say so (u switches).");
    const QCommandLineOption insimPort(
        "insim-port", QStringLiteral("Listen for InSim on <port> (default %1).").arg(LFSComm::insimPort), "port");
    const QCommandLineOption outgaugePort(
        "outgauge-port", QStringLiteral("Send OutGauge to <port> (default %1).").arg(LFSComm::outgaugePort), "port");
    const QCommandLineOption svg("svg", "Write the run as a picture to <file> (SVG).", "file");
    QStringList modelNames;
    for (const SimulatedCar::Model &model : SimulatedCar::models())
        modelNames << model.name;
    const QCommandLineOption car("car",
        QStringLiteral("The car: %1 (default %2).").arg(modelNames.join(QStringLiteral(", ")), modelNames.first()),
        "model", modelNames.first());
    parser.addOptions({ interactive, run, rate, withId, mph, insimPort, outgaugePort, svg, car });
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    StandinWorld::Options options;
    bool rateOk = false;
    options.rate = parser.value(rate).toInt(&rateOk);
    if (!rateOk || options.rate < 1 || options.rate > 1000) {
        err << "tachyline-standin: --rate takes a whole number from 1 to 1000" << Qt::endl;
        return 2;
    }
    if (!modelNames.contains(parser.value(car))) {
        err << "tachyline-standin: --car takes " << modelNames.join(QStringLiteral(", ")) << Qt::endl;
        return 2;
    }
    options.car = parser.value(car);
    options.withId = parser.isSet(withId);
    options.mph = parser.isSet(mph);
    // Tachyline started from here is told the same ports.
    QStringList tachylineArguments;
    for (const auto &[option, port] :
        { std::pair{ &insimPort, &options.insimPort }, std::pair{ &outgaugePort, &options.outgaugePort } }) {
        if (!parser.isSet(*option))
            continue;
        bool ok = false;
        const uint value = parser.value(*option).toUInt(&ok);
        if (!ok || value < 1 || value > 65535) {
            err << "tachyline-standin: --" << option->names().constFirst() << " takes a port from 1 to 65535"
                << Qt::endl;
            return 2;
        }
        *port = quint16(value);
        tachylineArguments << "--" + option->names().constFirst() << QString::number(value);
    }

    StandinWorld world(options);
    QString error;
    if (!world.listen(&error)) {
        err << "tachyline-standin: " << error << Qt::endl;
        return 2;
    }

    // The scripted session has Tachyline start before the simulator: the port
    // is free (checked above) and opens a few seconds into the session.
    if (!parser.isSet(interactive))
        world.setInSimOpen(false);

    ProcessSignals::install();
    ProcessSignals processSignals;
    int exitCode = 0;
    // Declared after what they use, so that they go first.
    std::unique_ptr<ScriptedSession> scripted;
    std::unique_ptr<InteractiveSession> live;
    if (parser.isSet(interactive)) {
        live = std::make_unique<InteractiveSession>(world, out);
        QObject::connect(live.get(), &InteractiveSession::finished, &app, [&](int code) {
            exitCode = code;
            app.quit();
        });
    } else {
        scripted = std::make_unique<ScriptedSession>(world, out);
        QObject::connect(scripted.get(), &ScriptedSession::finished, &app, [&](int code) {
            exitCode = code;
            app.quit();
        });
    }

    if (parser.isSet(run)) {
        if (!scripted) {
            err << "tachyline-standin: --run goes with the scripted session; start Tachyline in another terminal"
                << Qt::endl;
            return 2;
        }
        out << "Starting Tachyline: " << parser.value(run) << Qt::endl;
        scripted->launch(parser.value(run), tachylineArguments);
    }
    if (live) {
        if (!live->start()) {
            err << "tachyline-standin: --interactive needs a terminal" << Qt::endl;
            return 2;
        }
        out << "Waiting for Tachyline on " << LFSComm::endpointText(options.insimPort) << "; press i to enter the game."
            << Qt::endl;
    } else {
        scripted->start();
    }

    const int loop = app.exec();
    if (scripted)
        scripted->abort("stopped before the end"); // stops Tachyline if it still runs
    live.reset();

    if (parser.isSet(svg)) {
        if (world.recorder().writeSvg(parser.value(svg), &error))
            out << "Wrote " << parser.value(svg) << Qt::endl;
        else
            err << "tachyline-standin: cannot write " << parser.value(svg) << ": " << error << Qt::endl;
    }
    return loop != 0 ? loop : exitCode;
}
