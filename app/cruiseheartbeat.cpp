#include "cruiseheartbeat.h"

#include "sharedcruiseblock.h"

#include <QMutexLocker>

CruiseHeartbeat::CruiseHeartbeat(QObject *parent)
    : QObject(parent)
{
    timer.setInterval(intervalMs);
    connect(&timer, &QTimer::timeout, this, &CruiseHeartbeat::on_beatDue);
}

void CruiseHeartbeat::on_cruiseEngaged()
{
    if (!timer.isActive())
        timer.start();
}

void CruiseHeartbeat::on_beatDue()
{
    QMutexLocker lock(&cruiseMutex);
    // Switched off, by whatever way: the beat is due again with the next engage.
    if (!cruiseState.engaged) {
        timer.stop();
        return;
    }
    mirrorCruiseState();
}
