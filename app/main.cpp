#include "app/cruiseblockguard.h"
#include "app/namedsharedmemory.h"
#include "app/sharedcruiseblock.h"
#include "app/stopsignals.h"
#include "cruise/insimhandler.h"
#include "cruise/oghandler.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>

#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);

    std::memset(&cruiseState, 0, sizeof cruiseState);
    cruisePlayers = {};

    NamedSharedMemory block(cruiseBlockName, cruiseBlockSize);
    if (!block.createOrOpen()) {
        qDebug() << "Main> Cannot create shared memory!";
        qDebug().noquote() << QString::fromStdString(block.errorString());
        return 1;
    }
    sharedView = block.map();
    if (!sharedView) {
        qDebug() << "Cannot map shared data to memory.";
        qDebug().noquote() << QString::fromStdString(block.errorString());
        block.close();
        return 1;
    }
    // The view and the handle stay until the process ends; the companion may still read them.

    {
        // A block left engaged by an earlier run says so no longer, before
        // anything else happens.
        QMutexLocker lock(&cruiseMutex);
        mirrorCruiseState();
    }
    // From here on, whichever way the process ends, the block ends up off.
    CruiseBlockGuard blockGuard;

    // Before the handlers, so that a stop during the connection attempts is not lost.
    StopSignals stopSignals;

    InSimHandler insimHandler(nullptr);
    OGHandler ogHandler(nullptr);
    QObject::connect(&ogHandler, SIGNAL(raise_cruiseDisengaged()), &insimHandler, SLOT(on_cruiseDisengaged()));
    QObject::connect(&insimHandler, SIGNAL(raise_cruiseEngaged()), &ogHandler, SLOT(on_cruiseEngaged()));

    // Neither result stops the program: it runs on with what it has.
    insimHandler.start();
    ogHandler.start();

    // Tear-down in reverse: the OutGauge side first, then the InSim side, then
    // the block is switched off.
    return app.exec();
}
