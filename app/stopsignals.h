#ifndef STOPSIGNALS_H
#define STOPSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns the platform's stop requests (SIGINT, SIGTERM and SIGHUP; Ctrl+C,
// Ctrl+Break, closing the console, logging off and shutting down on Windows)
// into the end of the event loop, so that tear-down runs in order; a request
// during the start-up, before the main loop runs, ends that loop as soon as it
// starts. Requests after the first, up to the end of the process, change nothing.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

private slots:
    void onStopRequested();

private:
    static void stop();

    QSocketNotifier *notifier = nullptr;
};

#endif
