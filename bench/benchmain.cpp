// SPDX-License-Identifier: GPL-3.0-or-later
// tachyline-bench: what Tachyline costs beside the game, and how far it is from
// the floor. Prints tables; every ratio compares runs made in this one run.
#include "benchreport.h"
#include "benchsettings.h"
#include "block/sharedcruiseblock.h"
#include "comm/simulatorendpoints.h"
#include "dashboardsink.h"
#include "insimbench.h"
#include "instructioncount.h"
#include "pedalbench.h"
#include "telemetrybench.h"

#include <QCoreApplication>
#include <QTextStream>
#include <QThread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const BenchSettings::Settings s = BenchSettings::fromCommandLine(app);
    if (s.gateOnly)
        return InstructionCount::gate(TACHYLINE_EXECUTABLE, s.ceilings, s.callgrindRuns, s.breakdown);

    QTextStream out(stdout);
    out << "Tachyline benchmark, " << QThread::idealThreadCount() << " cores"
        << (s.smoke ? " (smoke run: the numbers mean nothing)" : "") << "\n\n";

    // The program beside the baselines, which are given the port and the block's name; and
    // the program passing every datagram on to a dashboard, which reads them as a real one would.
    const QStringList endpoint = { QString::number(LFSComm::outgaugePort), QString::fromLatin1(cruiseBlockName) };
    const DashboardSink dashboard;
    if (!dashboard.isListening()) {
        out << "The dashboard's socket cannot be bound on loopback.\n";
        return 1;
    }
    const QStringList forwarding = { "--forward-outgauge", LFSComm::endpointText(dashboard.port()) };
    const QList<TelemetryBench::Receiver> receivers = {
        { "tachyline", TACHYLINE_EXECUTABLE, {}, true }, { "tachyline+fwd", TACHYLINE_EXECUTABLE, forwarding, true },
        { "qt-baseline", QT_BASELINE_EXECUTABLE, endpoint, true },
        { "c-baseline", C_BASELINE_EXECUTABLE, endpoint, false }, // next to nothing to count
    };
    QList<BenchReport::ReceiverFigures> figures;

    out << "Telemetry throughput, rates rising until a datagram is lost:\n" << Qt::flush;
    for (const TelemetryBench::Receiver &receiver : receivers) {
        const std::optional<TelemetryBench::Throughput> throughput = TelemetryBench::measureThroughput(receiver, s);
        if (!throughput)
            return 1;
        figures.append({ receiver, *throughput, {}, -1 });
    }

    out << "Latency, " << s.latencySamples << " samples each at 1,000/s in " << s.latencyRounds << " rounds\n"
        << Qt::flush;
    const std::optional<QList<TelemetryBench::Percentiles>> latency = TelemetryBench::measureLatency(receivers, s);
    if (!latency)
        return 1;
    for (int i = 0; i < figures.size(); ++i)
        figures[i].latency = latency->at(i);

    if (s.callgrind) {
        out << "Instructions per datagram, whole process (callgrind, " << s.callgrindRuns.fewer << " and "
            << s.callgrindRuns.more << " datagrams at 100/s):\n"
            << Qt::flush;
        for (BenchReport::ReceiverFigures &f : figures) {
            if (!f.receiver.countInstructions)
                continue;
            f.instructionsPerDatagram = TelemetryBench::measureInstructions(f.receiver, s);
            out << "    " << f.receiver.label << ": " << f.instructionsPerDatagram << "\n" << Qt::flush;
        }
    }

    const std::optional<InSimBench::Figures> connected = InSimBench::measureConnected(TACHYLINE_EXECUTABLE, s);
    if (!connected)
        return 1;
    out << "Datagrams passed on to the dashboard: " << dashboard.received() << "\n\n" << Qt::flush;
    BenchReport::print(figures, InSimBench::withoutSimulator(TACHYLINE_EXECUTABLE, s, *connected), s);

    out << "\nThe pedal program's speed controller against the stand-in's cars (simulated time):\n"
        << PedalBench::controllerTable() << Qt::flush;
#ifdef PEDAL_EXECUTABLE
    const int seconds = s.smoke ? 1 : s.idleSeconds;
    // Off, the loop looks at the block every 50 ms; holding, it ticks every 10.
    for (const bool holding : { false, true }) {
        ProcessCost pedal;
        ProcessCost floor;
        QString error;
        const int floorMs = holding ? 10 : 50;
        if (!PedalBench::measure(PEDAL_EXECUTABLE, holding, seconds, &pedal, &error)
            || !ProcessCost::ofFloor(TIMER_FLOOR_EXECUTABLE, floorMs, seconds, &floor, &error)) {
            out << error << "\n";
            return 1;
        }
        PedalBench::print(holding ? QStringLiteral("holding a speed") : QStringLiteral("with cruise off"), pedal,
            floorMs, floor, out);
    }
#endif
    return 0;
}
