#ifndef OGHANDLER_H
#define OGHANDLER_H

#include "comm/outgaugecomm.h"
#include "packets/outgaugepack.h"

#include <QObject>

// The OutGauge side of the cruise control: feeds the car's speed into the
// cruise state and drops an engaged cruise when brake or clutch is pressed.
class OGHandler : public QObject
{
    Q_OBJECT

public:
    explicit OGHandler(QObject *parent = nullptr);
    ~OGHandler() override;

    // Binds the telemetry receiver to 127.0.0.1:30000; 0, or -2 when the bind failed.
    qint16 start();

signals:
    void raise_cruiseDisengaged();

private slots:
    void on_OutGaugePack(const LFSPackets::OutGaugePack &packet);

private:
    LFSComm::OutGaugeComm ogComm;
};

#endif
