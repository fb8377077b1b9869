#include "cruisewiring.h"

#include "cruise/insimhandler.h"
#include "cruise/oghandler.h"

void wireCruiseHandlers(InSimHandler &panel, OGHandler &feed)
{
    QObject::connect(&feed, SIGNAL(raise_cruiseDisengaged()), &panel, SLOT(on_cruiseDisengaged()));
    QObject::connect(&panel, SIGNAL(raise_cruiseEngaged()), &feed, SLOT(on_cruiseEngaged()));
    QObject::connect(&feed, SIGNAL(raise_unitChanged()), &panel, SLOT(on_unitChanged()));
}
