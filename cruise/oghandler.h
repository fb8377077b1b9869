#ifndef OGHANDLER_H
#define OGHANDLER_H

#include "comm/outgaugecomm.h"
#include "packets/outgaugepack.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The OutGauge side of the cruise control: feeds the car's speed into the
// cruise state and drops an engaged cruise when brake or clutch is pressed,
// when the telemetry shows another car than the one cruise was set on, when
// telemetry that shows the pedals stops coming (a datagram whose speed or
// pedals are not numbers shows nothing), or when the process is stopped and
// nothing watches the pedals at all.
class OGHandler : public QObject
{
    Q_OBJECT

public:
    // No telemetry for this long while engaged switches cruise off. The
    // simulator sends a hundred datagrams a second at "OutGauge Delay 1".
    static constexpr int telemetryTimeoutMs = 1000;

    explicit OGHandler(QObject *parent = nullptr);
    ~OGHandler() override;

    // Binds the telemetry receiver to the simulator's OutGauge endpoint
    // (127.0.0.1:30000); 0, or -2 when the bind failed: it then says why once,
    // and tries again every 2 seconds until the port is free.
    qint16 start();

    // Whether a datagram that shows the pedals came within the last
    // telemetryTimeoutMs: cruise may be engaged only then.
    bool telemetryFresh() const;

signals:
    void raise_cruiseDisengaged();

public slots:
    // Cruise has been engaged: from now on it goes off when telemetry stops.
    void on_cruiseEngaged();
    // The process is about to be suspended: off as with a pedal, and the driver told.
    void on_suspending();
    // The process goes on after a stop: an engaged cruise went unwatched, and goes off.
    void on_continued();

private slots:
    void on_OutGaugePack(const LFSPackets::OutGaugePack &packet);
    void on_watchdogDue();
    void on_bindRetryDue();

private:
    qint16 bind();
    int msUntilTelemetryStale() const;
    bool dropAsPedal();

    LFSComm::OutGaugeComm ogComm;
    QElapsedTimer sinceTelemetry; // since the last readable datagram; invalid before the first
    QTimer watchdog; // runs only while cruise is engaged
    QTimer bindRetry; // runs only while the port cannot be bound
};

#endif
