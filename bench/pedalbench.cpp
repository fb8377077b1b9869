// SPDX-License-Identifier: GPL-3.0-or-later
#include "pedalbench.h"

#include "block/sharedcruiseblock.h"
#include "controllertrial.h"
#include "measuredprocess.h"
#include "process/namedsharedmemory.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstring>

namespace PedalBench {

QString controllerTable()
{
    return ControllerTrial::table(ControllerTrial::runAll());
}

bool measure(const QString &pedalProgram, bool holding, int seconds, ProcessCost *cost, QString *error)
{
    const std::string name = "tachyline-pedal-bench-" + std::to_string(QCoreApplication::applicationPid());
    NamedSharedMemory block(name, cruiseBlockSize);
    unsigned char *view = block.createOrOpen() ? static_cast<unsigned char *>(block.map()) : nullptr;
    if (!view) {
        *error = QString::fromStdString(block.errorString());
        return false;
    }
    // A Tachyline holding 80 km/h, just below it, or with cruise off: its beat
    // moves with every datagram.
    const float speed = 22.0f;
    const float target = 22.2f;
    std::memcpy(view, &speed, 4);
    std::memcpy(view + 4, &target, 4);
    view[8] = holding ? 1 : 0;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [view] { ++view[10]; });
    beat.start(10);

    MeasuredProcess pedal("tachyline-pedal", pedalProgram, { "--dry-run", "--block", QString::fromStdString(name) });
    const QByteArray ready = holding ? "Cruise taken up" : "Reading the cruise block";
    if (!pedal.start({ ready }, {}, MeasuredProcess::SaysReady)) {
        *error = QStringLiteral("tachyline-pedal did not say \"%1\": ").arg(QString::fromLatin1(ready))
            + QString::fromLocal8Bit(pedal.console());
        NamedSharedMemory::remove(name);
        return false;
    }
    *cost = ProcessCost::over(pedal.probe(), seconds);
    const bool stopped = pedal.stop();
    NamedSharedMemory::remove(name);
    if (!stopped)
        *error = QStringLiteral("tachyline-pedal did not stop cleanly");
    return stopped;
}

void print(const QString &what, const ProcessCost &pedal, int floorMs, const ProcessCost &floor, QTextStream &out)
{
    out << QStringLiteral("tachyline-pedal %1 (a dry run): %2% of a core, %3 wake-ups a second\n")
               .arg(what)
               .arg(pedal.coreShare * 100.0, 0, 'f', 2)
               .arg(pedal.wakeUpsPerSecond, 0, 'f', 0)
        << QStringLiteral("  the floor here, a Qt program that only wakes every %1 ms: %2% of a core, %3 wake-ups a "
                          "second\n")
               .arg(floorMs)
               .arg(floor.coreShare * 100.0, 0, 'f', 2)
               .arg(floor.wakeUpsPerSecond, 0, 'f', 0);
}

} // namespace PedalBench
