// SPDX-License-Identifier: GPL-3.0-or-later
#include "processsignals.h"

#include <QCoreApplication>

// Read in signal handlers: set once, before any handler is installed.
ProcessSignals::Hooks ProcessSignals::hooks;

void ProcessSignals::install()
{
    install(Hooks());
}

void ProcessSignals::signalled()
{
    if (hooks.whenSignalled)
        hooks.whenSignalled();
}

void ProcessSignals::settled()
{
    if (hooks.whenSettled)
        hooks.whenSettled();
}

void ProcessSignals::stop()
{
    if (stopping)
        return;
    stopping = true;
    emit raise_stopping();
    // Ends the event loop that runs, the main one or a wait of the start-up; a
    // main loop that has not started yet ends as soon as it does.
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}
