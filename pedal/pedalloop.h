#ifndef PEDALLOOP_H
#define PEDALLOOP_H

#include "app/cruiseblockreader.h"
#include "pedal/throttlemixer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class DryRunReport;
class PedalInput;
class ThrottleOutput;
class TickLog;

// The pedal program's loop, every tickMs: the block (let go at once when it
// is gone or replaced), the driver's pedal, the mix, the virtual pedal
// written; the tick logged or reported as asked. It says when cruise is taken
// up and let go, and why; when the block is missing, and when the driver's
// pedal goes away. On a stop request or a suspension it lets go and writes
// the driver's own throttle before anything else happens.
class PedalLoop : public QObject
{
    Q_OBJECT

public:
    static constexpr int tickMs = 10;

    PedalLoop(CruiseBlockReader &reader, ThrottleOutput &output, QObject *parent = nullptr);
    void setPedal(PedalInput *input) { pedal = input; }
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
    const ThrottleMixer &mix() const { return mixer; }

signals:
    void failed(const QString &why);

private:
    bool lookAtBlock();
    std::optional<double> readPedal();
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
    QElapsedTimer clock;
    qint64 lastMs = -1;
    bool attachedBefore = false;
    bool saidMissing = false;
    QString saidRefusal;
    bool stopped = false;
};

#endif
