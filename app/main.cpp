#include "app/namedsharedmemory.h"
#include "app/sharedcruiseblock.h"
#include "app/stopsignals.h"

#include <QCoreApplication>
#include <QDebug>

#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    std::memset(&cruiseState, 0, sizeof cruiseState);

    NamedSharedMemory block(NamedSharedMemory::cruiseBlockName);
    if (!block.createOrOpen()) {
        qDebug() << "Main> Cannot create shared memory!";
        return 1;
    }
    sharedView = block.map();
    if (!sharedView) {
        qDebug() << "Cannot map shared data to memory.";
        block.close();
        return 1;
    }
    // The view and the handle stay until the process ends; the companion may still read them.

    StopSignals stopSignals;

    // The InSim and OutGauge handlers are constructed, connected and started here.

    return app.exec();
}
