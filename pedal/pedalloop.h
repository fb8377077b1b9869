// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef PEDALLOOP_H
#define PEDALLOOP_H

#include "block/cruiseblockreader.h"
#include "pedal/throttlemixer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class DryRunReport;
class PedalInput;
class QSocketNotifier;
class ThrottleOutput;
class TickLog;

// The pedal program's loop, every tickMs while cruise holds and every idleMs
// while it is off: the block (let go at once when it is gone or replaced), the
// driver's pedal, the mix, the virtual pedal written; the tick logged or
// reported as asked. The driver's own pedal is carried the moment it moves,
// between ticks too: his throttle never waits for the loop. It says when
// cruise is taken up and let go, and why; when the block is missing, and when
// the driver's pedal goes away. On a stop request or a suspension it lets go
// and writes the driver's own throttle before anything else happens.
class PedalLoop : public QObject
{
    Q_OBJECT

public:
    static constexpr int tickMs = 10; // while cruise holds: the controller's step
    static constexpr int idleMs = 50; // while off: cruise is taken up within this
    // A driver's pedal that cannot say when it moves is read this often.
    static constexpr int pedalPollMs = 1;

    PedalLoop(CruiseBlockReader &reader, ThrottleOutput &output, QObject *parent = nullptr);
    void setPedal(PedalInput *input);
    void setLog(TickLog *file) { log = file; }
    void setDryRun(DryRunReport *report) { dryRun = report; }

    void start();
    // One tick at this time on a steady clock, in ms; false when the virtual
    // pedal could not be written (failed() says why).
    bool tick(qint64 nowMs);
    // The program stops: let go, and the driver's throttle written at once.
    void stop();
    // Suspended (Ctrl+Z): the same, and the loop waits; continued, it goes on,
    // and takes cruise up again only once Tachyline has switched it off and on.
    void suspend();
    void resume();
    // The driver's pedal moved: carried now, with the cruise's throttle of the
    // last tick while it holds.
    void pedalMoved();
    const ThrottleMixer &mix() const { return mixer; }
    // How long until the next tick, as the loop stands.
    int interval() const { return mixer.cruising() ? tickMs : idleMs; }

signals:
    void failed(const QString &why);

private:
    bool lookAtBlock();
    std::optional<double> readPedal();
    void watchPedal();
    void unwatchPedal();
    bool give(double throttle);
    void tell(const ThrottleMixer::Carried &carried, const ThrottleMixer::Seen &seen);
    bool carry(qint64 nowMs, const ThrottleMixer::Seen &seen, const ThrottleMixer::Carried &carried);
    void letGo(qint64 nowMs);
    qint64 now() const { return clock.elapsed(); }

    CruiseBlockReader &reader;
    ThrottleOutput &output;
    PedalInput *pedal = nullptr;
    TickLog *log = nullptr;
    DryRunReport *dryRun = nullptr;
    ThrottleMixer mixer;
    ThrottleMixer::Seen lastSeen;
    QTimer ticker;
    QSocketNotifier *pedalNotifier = nullptr; // a child, gone with the loop at the latest
    QTimer pedalPoll;
    QElapsedTimer clock;
    qint64 lastMs = -1;
    bool attachedBefore = false;
    bool saidMissing = false;
    QString saidRefusal;
    bool stopped = false;
};

#endif
