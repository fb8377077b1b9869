// SPDX-License-Identifier: GPL-3.0-or-later
#include "pedalloop.h"

#include "pedal/dryrunreport.h"
#include "pedal/pedalinput.h"
#include "pedal/throttleoutput.h"
#include "pedal/ticklog.h"

#include <QDebug>
#include <QSocketNotifier>

#include <utility>

namespace {
QString kmh(float metresPerSecond)
{
    return QString::number(double(metresPerSecond) * 3.6, 'f', 0) + QStringLiteral(" km/h");
}

QString whyLetGo(ThrottleMixer::LetGo why)
{
    switch (why) {
    case ThrottleMixer::LetGo::SwitchedOff: return QStringLiteral("Tachyline switched it off");
    case ThrottleMixer::LetGo::BeatStill:
        return QStringLiteral("the block's beat stands still (Tachyline is frozen, or gone)");
    case ThrottleMixer::LetGo::BlockGone: return QStringLiteral("the cruise block is gone");
    case ThrottleMixer::LetGo::Stopping: return QStringLiteral("the pedal program stops");
    case ThrottleMixer::LetGo::None: break;
    }
    return QString();
}
} // namespace

PedalLoop::PedalLoop(CruiseBlockReader &reader, ThrottleOutput &output, QObject *parent)
    : QObject(parent)
    , reader(reader)
    , output(output)
{
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, [this] { tick(now()); });
    pedalPoll.setTimerType(Qt::PreciseTimer);
    connect(&pedalPoll, &QTimer::timeout, this, &PedalLoop::pedalMoved);
}

void PedalLoop::setPedal(PedalInput *input)
{
    pedal = input;
    watchPedal();
}

// A pedal with a descriptor is read when the descriptor says it moved; one
// without is read every pedalPollMs.
void PedalLoop::watchPedal()
{
    unwatchPedal();
    if (!pedal)
        return;
    if (pedal->descriptor() >= 0) {
        pedalNotifier = new QSocketNotifier(pedal->descriptor(), QSocketNotifier::Read, this);
        connect(pedalNotifier, &QSocketNotifier::activated, this, &PedalLoop::pedalMoved);
    } else {
        pedalPoll.start(pedalPollMs);
    }
}

void PedalLoop::unwatchPedal()
{
    // Perhaps from the notifier's own signal: it goes once that has returned.
    if (pedalNotifier) {
        pedalNotifier->setEnabled(false);
        pedalNotifier->deleteLater();
        pedalNotifier = nullptr;
    }
    pedalPoll.stop();
}

void PedalLoop::start()
{
    clock.start();
    stopped = false;
    tick(now());
    ticker.start(interval());
}

void PedalLoop::pedalMoved()
{
    const std::optional<double> driver = readPedal();
    if (driver)
        give(mixer.withDriver(*driver));
}

bool PedalLoop::tick(qint64 nowMs)
{
    ThrottleMixer::Seen seen;
    seen.seconds = lastMs < 0 ? 0.0 : double(nowMs - lastMs) / 1000.0;
    lastMs = nowMs;
    seen.blockThere = lookAtBlock();
    if (seen.blockThere) {
        seen.alive = reader.engagedAndAlive(nowMs);
        seen.reading = reader.read();
    }
    seen.driver = readPedal();
    const ThrottleMixer::Carried carried = mixer.tick(seen);
    tell(carried, seen);
    lastSeen = seen;
    if (!carry(nowMs, seen, carried))
        return false;
    // Cruise taken up: the controller's pace; let go: the idle one.
    if (ticker.isActive() && ticker.interval() != interval())
        ticker.setInterval(interval());
    return true;
}

// The block as it is now: opened when it appears, and let go when its name
// no longer leads to it (removed, or removed and made again).
bool PedalLoop::lookAtBlock()
{
    if (reader.attached() && !reader.stillNamed()) {
        // Let go at this tick; a block made again under the name is read from the next.
        reader.detach();
        attachedBefore = false;
        return false;
    }
    if (!reader.attached() && !reader.attach()) {
        const QString refusal = reader.errorString();
        if (!refusal.isEmpty() && refusal != saidRefusal)
            qInfo().noquote() << refusal;
        else if (refusal.isEmpty() && !saidMissing)
            qInfo().noquote() << QStringLiteral("No cruise block %1 yet: is Tachyline running? Waiting for it...")
                                     .arg(reader.blockName());
        saidRefusal = refusal;
        saidMissing = saidMissing || refusal.isEmpty();
        attachedBefore = false;
        return false;
    }
    if (!attachedBefore)
        qInfo().noquote() << QStringLiteral("Reading the cruise block %1.").arg(reader.blockName());
    attachedBefore = true;
    saidMissing = false;
    saidRefusal.clear();
    return true;
}

std::optional<double> PedalLoop::readPedal()
{
    if (!pedal)
        return std::nullopt;
    const std::optional<double> throttle = pedal->read();
    if (!throttle) {
        qInfo().noquote() << QStringLiteral("Your pedal (%1) went away: carrying on without it, cruise included.")
                                 .arg(pedal->description());
        pedal = nullptr;
        watchPedal();
    }
    return throttle;
}

void PedalLoop::tell(const ThrottleMixer::Carried &carried, const ThrottleMixer::Seen &seen)
{
    if (carried.takenUp)
        qInfo().noquote() << QStringLiteral("Cruise taken up: holding %1, the throttle from %2 (%3).")
                                 .arg(kmh(seen.reading.targetSpeed))
                                 .arg(mixer.controller().throttle(), 0, 'f', 2)
                                 .arg(seen.driver ? QStringLiteral("where your pedal was")
                                                  : QStringLiteral("as learned while holding"));
    if (carried.letGo != ThrottleMixer::LetGo::None)
        qInfo().noquote() << QStringLiteral("Cruise let go: %1.").arg(whyLetGo(carried.letGo));
}

bool PedalLoop::carry(qint64 nowMs, const ThrottleMixer::Seen &seen, const ThrottleMixer::Carried &carried)
{
    if (log && !log->write(nowMs, seen, carried)) {
        qInfo().noquote()
            << QStringLiteral("The log cannot be written (%1): no more lines go to it.").arg(log->errorString());
        log = nullptr;
    }
    if (dryRun)
        dryRun->report(nowMs, seen, carried);
    return give(carried.throttle);
}

bool PedalLoop::give(double throttle)
{
    if (output.write(throttle))
        return true;
    ticker.stop();
    unwatchPedal(); // nothing more goes to a device that failed
    emit failed(output.errorString());
    return false;
}

void PedalLoop::letGo(qint64 nowMs)
{
    ticker.stop();
    ThrottleMixer::Seen seen = lastSeen;
    seen.alive = false;
    seen.seconds = 0.0;
    seen.driver = pedal ? pedal->read() : std::nullopt;
    const ThrottleMixer::Carried carried = mixer.stop(seen.driver);
    tell(carried, seen);
    DryRunReport *report = std::exchange(dryRun, nullptr);
    carry(nowMs, seen, carried);
    if (report)
        report->stopped(nowMs, carried.throttle);
    dryRun = report;
}

void PedalLoop::stop()
{
    if (stopped)
        return;
    stopped = true;
    letGo(now());
}

void PedalLoop::suspend()
{
    letGo(now());
    mixer.waitForCruiseOff();
}

void PedalLoop::resume()
{
    if (stopped)
        return;
    lastMs = -1;
    ticker.start(interval());
}
