#ifndef STOPSIGNALS_H
#define STOPSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns the platform's stop requests (SIGINT and SIGTERM; Ctrl+C, Ctrl+Break and
// closing the console on Windows) into QCoreApplication::quit(), so that the
// event loop returns and tear-down runs in order. Requests after the first, up
// to the end of the process, change nothing.
class StopSignals : public QObject
{
    Q_OBJECT

public:
    explicit StopSignals(QObject *parent = nullptr);
    ~StopSignals() override;

private slots:
    void onStopRequested();

private:
    QSocketNotifier *notifier = nullptr;
};

#endif
