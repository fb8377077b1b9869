// tachyline-bench: what Tachyline costs beside the game, and how far it is from
// the floor. Prints tables; every ratio compares runs made in this one run.
#include "app/sharedcruiseblock.h"
#include "blaster.h"
#include "comm/simulatorendpoints.h"
#include "instructiongate.h"
#include "receiver.h"
#include "standininsim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

struct Settings
{
    QList<int> rates;
    int rateSeconds10ths = 10; // each trial runs for this many tenths of a second
    int trials = 3;
    int latencySamples = 20000;
    int latencyRounds = 4;
    int insimPackets = 100000;
    int clickSamples = 1000;
    int idleSeconds = 10;
    InstructionCount::Runs callgrindRuns;
    bool callgrind = true;
};

struct Throughput
{
    int lossFreeRate = 0;
    double cpuNsPerDatagram = 0;
};

// Highest rate at which every datagram reached the receiver, and what one costs.
// A virtual machine drops a datagram now and then for reasons of its own: a rate
// passes when most of its trials lose nothing, and the rise stops after two rates
// in a row that fail.
Throughput throughput(Receiver &receiver, const Settings &s)
{
    Throughput result;
    Blaster blaster;
    int failedInARow = 0;
    for (int rate : s.rates) {
        const int count = rate * s.rateSeconds10ths / 10;
        int clean = 0;
        qint64 cpuTotal = 0;
        for (int trial = 0; trial < s.trials; ++trial) {
            const qint64 errorsBefore = Blaster::receiveErrors();
            const qint64 cpuBefore = receiver.probe().cpuNanoseconds();
            blaster.send(-1.0f); // a fresh start for the last-speed check
            QThread::msleep(20);
            blaster.blast(count, rate);
            QThread::msleep(300);
            cpuTotal += receiver.probe().cpuNanoseconds() - cpuBefore;
            if (blaster.blockSpeed() == float(count) && Blaster::receiveErrors() == errorsBefore)
                ++clean;
        }
        const bool passed = 2 * clean > s.trials;
        failedInARow = passed ? 0 : failedInARow + 1;
        const double cpuPerDatagram = double(cpuTotal) / (double(count) * s.trials);
        out << QStringLiteral("    %1 %2/s: %3 of %4 trials without loss, %5 ns CPU per datagram\n")
                   .arg(receiver.label(), -12)
                   .arg(rate, 7)
                   .arg(clean)
                   .arg(s.trials)
                   .arg(cpuPerDatagram, 0, 'f', 0)
            << Qt::flush;
        if (passed) {
            result.lossFreeRate = rate;
            result.cpuNsPerDatagram = cpuPerDatagram;
        } else if (failedInARow == 2) {
            break;
        }
    }
    return result;
}

struct Percentiles
{
    double p50 = 0, p99 = 0, p999 = 0, max = 0;
    int lost = 0;
};

// Datagram sent -> new speed visible in the block, paced at 1,000 per second;
// appends the samples in microseconds and returns how many never showed.
int latencySamples(int samples, QList<double> *us)
{
    Blaster blaster;
    int lost = 0;
    const qint64 start = Blaster::nowNs();
    for (int i = 0; i < samples; ++i) {
        Blaster::sleepUntilNs(start + qint64(i) * 1000000);
        const float speed = 100000.0f + float(i);
        const qint64 sent = Blaster::nowNs();
        blaster.send(speed);
        bool seen = false;
        while (Blaster::nowNs() - sent < 50000000) {
            if (blaster.blockSpeed() == speed) {
                seen = true;
                break;
            }
        }
        if (seen)
            us->append((Blaster::nowNs() - sent) / 1000.0);
        else
            ++lost;
    }
    return lost;
}

Percentiles percentiles(QList<double> us, int lost)
{
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us.isEmpty() ? 0.0 : us.at(std::min(int(us.size()) - 1, int(q * us.size()))); };
    Percentiles p;
    p.p50 = at(0.50);
    p.p99 = at(0.99);
    p.p999 = at(0.999);
    p.max = us.isEmpty() ? 0 : us.last();
    p.lost = lost;
    return p;
}

void row(const QStringList &cells, const QList<int> &widths)
{
    QString line;
    for (int i = 0; i < cells.size(); ++i)
        line += QStringLiteral("%1  ").arg(cells.at(i), i == 0 ? -widths.value(i) : widths.value(i));
    out << line.trimmed() << '\n';
}

QString ratio(double ours, double theirs)
{
    return theirs > 0 ? QString::number(ours / theirs, 'f', 2) : QStringLiteral("-");
}

// What each receiver costs on the telemetry path.
struct Result
{
    QString label;
    QString program;
    QStringList arguments;
    bool countInstructions = true; // under callgrind: the C baseline does next to nothing
    Throughput throughput;
    Percentiles latency;
    double instructionsPerDatagram = -1;
    qint64 peakResidentKb = -1;
};

const Result &resultOf(const QList<Result> &results, const QString &label)
{
    return *std::find_if(results.begin(), results.end(), [&](const Result &r) { return r.label == label; });
}

// Runs the event loop flat out, without the sleeps of QTest::qWaitFor, until the
// condition holds or the time is up: for latencies in microseconds.
template<typename Condition> bool spinUntil(Condition condition, qint64 timeoutNs)
{
    const qint64 deadline = Blaster::nowNs() + timeoutNs;
    while (!condition()) {
        if (Blaster::nowNs() > deadline)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

bool measureThroughput(QList<Result> &results, const Settings &s)
{
    out << "Telemetry throughput, rates rising until a datagram is lost:\n" << Qt::flush;
    for (Result &r : results) {
        Receiver receiver(r.label, r.program, r.arguments);
        if (!receiver.start()) {
            out << "cannot start " << r.program << "\n" << receiver.console();
            return false;
        }
        r.throughput = throughput(receiver, s);
        r.peakResidentKb = receiver.probe().peakResidentKb();
        if (!receiver.stop()) {
            out << r.label << " did not stop cleanly\n" << receiver.console();
            return false;
        }
    }
    return true;
}

// Latency drifts with whatever else the machine does: the receivers take turns,
// a slice of the samples each per round, and the slices are pooled.
bool measureLatency(QList<Result> &results, const Settings &s)
{
    out << "Latency, " << s.latencySamples << " samples each at 1,000/s in " << s.latencyRounds << " rounds\n"
        << Qt::flush;
    std::vector<QList<double>> samples(size_t(results.size()));
    std::vector<int> lost(size_t(results.size()), 0);
    for (int round = 0; round < s.latencyRounds; ++round) {
        for (int i = 0; i < results.size(); ++i) {
            Receiver receiver(results[i].label, results[i].program, results[i].arguments);
            if (!receiver.start()) {
                out << "cannot start " << results[i].program << "\n";
                return false;
            }
            lost[size_t(i)] += latencySamples(s.latencySamples / s.latencyRounds, &samples[size_t(i)]);
            receiver.stop();
        }
    }
    for (int i = 0; i < results.size(); ++i)
        results[i].latency = percentiles(samples[size_t(i)], lost[size_t(i)]);
    return true;
}

void measureInstructions(QList<Result> &results, const Settings &s)
{
    out << "Instructions per datagram, whole process (callgrind, " << s.callgrindRuns.fewer << " and "
        << s.callgrindRuns.more << " datagrams at 100/s):\n"
        << Qt::flush;
    for (Result &r : results) {
        if (!r.countInstructions)
            continue;
        r.instructionsPerDatagram
            = InstructionCount::perDatagramWholeProcess(r.label, r.program, r.arguments, s.callgrindRuns);
        out << "    " << r.label << ": " << r.instructionsPerDatagram << "\n" << Qt::flush;
    }
}

// Tachyline on its own, against a stand-in on the InSim port: the InSim path,
// the cost of being idle and of waiting for the simulator, start-up.
struct Alone
{
    double insimPerSecond = 0;
    QList<double> clickUs;
    qint64 idleSwitches = -1;
    qint64 waitingSwitches = -1;
    qint64 startupMs = -1;
    qint64 refusedMs = -1;
};

bool measureInSim(const QString &tachyline, const Settings &s, Alone &a)
{
    StandinInSim standin;
    if (!standin.listen(LFSComm::simulatorAddress(), LFSComm::insimPort)) {
        out << "cannot listen on " << LFSComm::endpointText(LFSComm::insimPort) << "\n";
        return false;
    }
    Receiver program("tachyline", tachyline);
    if (!program.start({ "InSim connected.", "Cannot connect" })) {
        out << "tachyline did not start\n" << program.console();
        return false;
    }
    a.startupMs = program.consoleTimeMs("InSim connected.");
    if (!QTest::qWaitFor([&] { return standin.hasClient(); }, 5000)) {
        out << "tachyline did not connect\n" << program.console();
        return false;
    }

    // Idle: connected, no traffic.
    const qint64 switchesBefore = program.probe().contextSwitches();
    QThread::sleep(s.idleSeconds);
    a.idleSwitches = program.probe().contextSwitches() - switchesBefore;

    // A flood of every kind of packet, then a round trip that marks its end.
    const qint64 streamStart = Blaster::nowNs();
    standin.sendRaw(StandinInSim::flood(s.insimPackets));
    if (!standin.roundTrip(60000)) {
        out << "tachyline did not answer after the flood: " << standin.roundTripFailure() << "\n";
        return false;
    }
    a.insimPerSecond = s.insimPackets / ((Blaster::nowNs() - streamStart) / 1e9);

    for (int i = 0; i < s.clickSamples; ++i) {
        const qsizetype buttons = standin.buttonOrder().size();
        const qint64 sent = Blaster::nowNs();
        standin.sendClick(1, 1);
        spinUntil([&] { return standin.buttonOrder().size() != buttons; }, 1000000000);
        a.clickUs.append((Blaster::nowNs() - sent) / 1000.0);
    }
    std::sort(a.clickUs.begin(), a.clickUs.end());
    program.stop();
    return true;
}

// The 17 refused attempts, nothing listening; then the tries in the background,
// one every 2 seconds, while the simulator stays away.
void measureWithoutSimulator(const QString &tachyline, const Settings &s, Alone &a)
{
    Receiver alone("tachyline", tachyline);
    if (alone.start({ "Cannot connect" })) {
        a.refusedMs = alone.consoleTimeMs("Cannot connect to InSim:") - alone.consoleTimeMs("Waiting for InSim...");
        const qint64 before = alone.probe().contextSwitches();
        QThread::sleep(s.idleSeconds);
        a.waitingSwitches = alone.probe().contextSwitches() - before;
    }
    alone.stop();
}

void printResults(const QList<Result> &results, const Alone &a, const Settings &s)
{
    out << "\nResults\n";
    const QList<int> w = { 12, 12, 10, 10, 10, 10, 10, 8, 12, 10 };
    row({ "receiver", "loss-free/s", "CPU ns/dg", "p50 us", "p99 us", "p99.9 us", "max us", "unseen", "instr/dg",
            "peak kB" },
        w);
    for (const Result &r : results)
        row({ r.label, QString::number(r.throughput.lossFreeRate),
                QString::number(r.throughput.cpuNsPerDatagram, 'f', 0), QString::number(r.latency.p50, 'f', 1),
                QString::number(r.latency.p99, 'f', 1), QString::number(r.latency.p999, 'f', 1),
                QString::number(r.latency.max, 'f', 1), QString::number(r.latency.lost),
                r.instructionsPerDatagram < 0 ? "-" : QString::number(r.instructionsPerDatagram, 'f', 0),
                QString::number(r.peakResidentKb) },
            w);

    out << "\nTachyline against the baselines (measured in this run)\n";
    const QList<int> w2 = { 28, 14, 14, 10 };
    row({ "ratio", "to qt-baseline", "to c-baseline", "target" }, w2);
    const Result &t = resultOf(results, "tachyline");
    const Result &q = resultOf(results, "qt-baseline");
    const Result &c = resultOf(results, "c-baseline");
    const auto both = [&](auto figure) {
        return QStringList{ ratio(figure(t), figure(q)), ratio(figure(t), figure(c)) };
    };
    row(QStringList("loss-free rate") + both([](const Result &r) { return double(r.throughput.lossFreeRate); })
            + QStringList(">= 0.9"),
        w2);
    row(QStringList("CPU per datagram") + both([](const Result &r) { return r.throughput.cpuNsPerDatagram; })
            + QStringList(""),
        w2);
    row(QStringList("latency p50") + both([](const Result &r) { return r.latency.p50; }) + QStringList("<= 1.2"), w2);
    row(QStringList("latency p99") + both([](const Result &r) { return r.latency.p99; }) + QStringList("<= 1.2"), w2);
    row({ "instructions per datagram",
            t.instructionsPerDatagram < 0 ? "-" : ratio(t.instructionsPerDatagram, q.instructionsPerDatagram), "-",
            "<= 1.1" },
        w2);

    out << "\nTachyline alone\n";
    const QList<int> w3 = { 40, 14, 10 };
    row({ "measure", "value", "target" }, w3);
    row({ "InSim packets per second", QString::number(a.insimPerSecond, 'f', 0), "" }, w3);
    row({ "click -> button round trip p50 us", QString::number(a.clickUs.value(a.clickUs.size() / 2), 'f', 0), "" },
        w3);
    row({ "click -> button round trip p99 us", QString::number(a.clickUs.value(int(a.clickUs.size() * 0.99)), 'f', 0),
            "" },
        w3);
    row({ QStringLiteral("context switches in %1 s idle").arg(s.idleSeconds), QString::number(a.idleSwitches), "0" },
        w3);
    row({ QStringLiteral("... in %1 s waiting for the simulator").arg(s.idleSeconds),
            QString::number(a.waitingSwitches), QStringLiteral("<= %1").arg(s.idleSeconds / 2 + 1) },
        w3);
    row({ "peak resident memory kB", QString::number(t.peakResidentKb), "<= 14336" }, w3);
    row({ "start-up to \"InSim connected.\" ms", QString::number(a.startupMs), "< 20" }, w3);
    row({ "17 refused attempts ms", QString::number(a.refusedMs), "< 10" }, w3);
    out << Qt::flush;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Measures Tachyline's telemetry path, InSim path, idle cost, memory and start-up "
                                     "beside a bare Qt receiver and a plain C recvfrom loop.");
    parser.addHelpOption();
    const QCommandLineOption smoke("smoke", "A run of a second or two that only checks that everything works.");
    const QCommandLineOption noCallgrind("no-callgrind", "Skip the instruction counts (valgrind).");
    const QCommandLineOption rates("rates", "Comma-separated datagram rates to try, rising.", "list");
    const QCommandLineOption instructions("instructions",
        "Only the performance gate's instruction counts (callgrind), on the receive paths alone: per telemetry "
        "datagram and per state report.");
    const QCommandLineOption ceilings("ceilings",
        "With --instructions: exit 1 when either count is above its ceiling, given as two numbers "
        "separated by a comma.",
        "max,max");
    const QCommandLineOption breakdown(
        "breakdown", "With --instructions: list where the instructions went even when within the ceilings.");
    parser.addOptions({ smoke, noCallgrind, rates, instructions, ceilings, breakdown });
    parser.process(app);

    Settings s;
    s.rates = { 5000, 10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000, 100000, 120000, 150000 };
    if (parser.isSet(smoke)) {
        s.rates = { 1000, 2000 };
        s.rateSeconds10ths = 2;
        s.trials = 1;
        s.latencySamples = 200;
        s.latencyRounds = 1;
        s.insimPackets = 2000;
        s.clickSamples = 20;
        s.idleSeconds = 1;
        s.callgrind = false;
    }
    if (parser.isSet(noCallgrind))
        s.callgrind = false;
    if (parser.isSet(rates)) {
        s.rates.clear();
        for (const QString &rate : parser.value(rates).split(','))
            s.rates << rate.toInt();
    }

    if (parser.isSet(instructions))
        return InstructionCount::gate(
            TACHYLINE_EXECUTABLE, parser.value(ceilings), s.callgrindRuns, parser.isSet(breakdown));

    out << "Tachyline benchmark, " << QThread::idealThreadCount() << " cores"
        << (parser.isSet(smoke) ? " (smoke run: the numbers mean nothing)" : "") << "\n\n";

    // The baselines take the port and the block's name: they know neither.
    const QStringList endpoint = { QString::number(LFSComm::outgaugePort), QString::fromLatin1(cruiseBlockName) };
    auto receiver = [](const char *label, const char *program, const QStringList &arguments, bool countInstructions) {
        Result r;
        r.label = QString::fromLatin1(label);
        r.program = QString::fromLocal8Bit(program);
        r.arguments = arguments;
        r.countInstructions = countInstructions;
        return r;
    };
    QList<Result> results = { receiver("tachyline", TACHYLINE_EXECUTABLE, {}, true),
        receiver("qt-baseline", QT_BASELINE_EXECUTABLE, endpoint, true),
        receiver("c-baseline", C_BASELINE_EXECUTABLE, endpoint, false) };
    if (!measureThroughput(results, s) || !measureLatency(results, s))
        return 1;
    if (s.callgrind)
        measureInstructions(results, s);

    Alone alone;
    if (!measureInSim(TACHYLINE_EXECUTABLE, s, alone))
        return 1;
    measureWithoutSimulator(TACHYLINE_EXECUTABLE, s, alone);
    printResults(results, alone, s);
    return 0;
}
