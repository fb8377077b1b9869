// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef DRIVINGSESSION_H
#define DRIVINGSESSION_H

#include "block/cruiseblockreader.h"

#include <QString>

class ProgramDriver;
class StandinInSim;
class StandinOutGauge;

// What a driver does with the program, written once and played against any
// way of running it (ProgramDriver): the native program, the Windows one under
// Wine. Each session starts the program and stops it; a failed check fails the
// calling test, which should then return.
class DrivingSession
{
public:
    DrivingSession(ProgramDriver &program, StandinInSim &standin, StandinOutGauge &outgauge);

    // Connected, in the game, the car driven at speed with telemetry flowing
    // (which goes on until the test stops the stream), and Set: cruise holds
    // that speed, on the panel and in the block.
    void startEngaged(float speed);
    // After the program was stopped (however) while cruise held that speed:
    // the block says off, both speeds kept for a companion to show, and the
    // simulator got the close request.
    void expectStoppedWhileEngaged(float speed);
    // Connected and in the game: the init packet and the panel byte for byte,
    // Set, Coast, Accel, the brake (in the block at once), Resume,
    // qualifying, leaving the game, the close request.
    void drive();
    // Nothing listens on the InSim port: the failure is said, the telemetry
    // still reaches the block.
    void withoutSimulator();
    // Another program holds the telemetry port: InSim works, the driver is
    // told why there is no telemetry, the datagrams go to the holder, and the
    // port is taken once it is free.
    enum Holder { HoldsAlone, WouldShare };
    void telemetryPortHeld(Holder holder);

private:
    CruiseBlockReader::Reading block() const;
    QString status() const;
    void telemetry(float speed, float brake = 0.0f);

    ProgramDriver &program;
    StandinInSim &standin;
    StandinOutGauge &outgauge;
};

#endif
