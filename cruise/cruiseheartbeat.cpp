#include "cruiseheartbeat.h"

#include "app/sharedcruiseblock.h"
#include "cruise/cruisecontrol.h"

#include <QMutexLocker>

CruiseHeartbeat::CruiseHeartbeat(const CruiseControl &cruise, QObject *parent)
    : QObject(parent)
{
    timer.setInterval(intervalMs);
    connect(&timer, &QTimer::timeout, this, &CruiseHeartbeat::on_beatDue);
    connect(&cruise, &CruiseControl::engagedChanged, this, &CruiseHeartbeat::on_engagedChanged);
}

void CruiseHeartbeat::on_engagedChanged(bool engaged)
{
    if (!engaged)
        timer.stop();
    else if (!timer.isActive())
        timer.start();
}

void CruiseHeartbeat::on_beatDue()
{
    QMutexLocker lock(&cruiseMutex);
    // Switched off behind the core's back (the process is stopping): the beat
    // is due again with the next engage.
    if (!cruiseState.engaged) {
        timer.stop();
        return;
    }
    mirrorCruiseState();
}
