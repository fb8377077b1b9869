#ifndef CRUISEWIRING_H
#define CRUISEWIRING_H

class InSimHandler;
class OGHandler;

// The cruise core's two adapters, connected as the program runs them: a drop
// on the OutGauge side shows on the panel, and so does a change of the driver's
// unit in the game; an engage on the InSim side arms the telemetry watchdog.
// The program, the tests and the fuzzer wire them alike.
void wireCruiseHandlers(InSimHandler &panel, OGHandler &feed);

#endif
