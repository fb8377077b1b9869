#ifndef CARPOSITIONS_H
#define CARPOSITIONS_H

#include "packets/is_mci.h"

#include <QtGlobal>

// Where the cars are, as the simulator last said, in a fixed table by PLID
// (nothing allocated however often it is told), and how each one moves: its
// direction of travel and how that turns per metre, from its own successive
// positions at least minimumTravel apart (which needs no convention for the
// sense of the simulator's angles), and its acceleration from its successive
// speeds. A position older than freshForMs is never used; a car that left is
// forgotten at once.
class CarPositions
{
public:
    static constexpr qint64 freshForMs = 500;
    static constexpr double minimumTravel = 1.0; // m
    // The turn of a car's way is smoothed over about this distance, so that a
    // twitch of the wheel does not swing the path.
    static constexpr double curvatureMetres = 5.0;
    // Accelerations are smoothed over about this time, from speeds at least
    // speedSampleMs apart.
    static constexpr double accelerationSeconds = 0.2;
    static constexpr qint64 speedSampleMs = 20;

    // One car as last placed. Vectors and turns are in the simulator's own
    // plane; a positive curvature turns the way cross products count positive.
    struct Track
    {
        bool known = false;
        qint64 atMs = 0;
        double x = 0.0; // m
        double y = 0.0;
        double speed = 0.0; // m/s, whichever way it goes
        double acceleration = 0.0; // of that speed, m/s², smoothed
        quint16 direction = 0; // the simulator's, for a car not yet seen moving
        // Direction of travel where it is now, a unit vector, once the car has
        // moved far enough.
        bool travelKnown = false;
        double ux = 0.0;
        double uy = 0.0;
        double curvature = 0.0; // 1/m: the turn of its way per metre, smoothed
    };

    void update(const LFSPackets::IS_MCI::CompCar &car, qint64 nowMs);
    void forget(quint8 plid);
    void clear();

    // The driver's car: when it was last placed (-1: never).
    qint64 placedAtMs(quint8 plid) const;
    // A car placed no longer than freshForMs ago, or none.
    const Track *fresh(quint8 plid, qint64 nowMs) const;

private:
    struct Car
    {
        Track track;
        // The last leg: the direction from one end to the other, where it ends, how long.
        double legX = 0.0;
        double legY = 0.0;
        double fromX = 0.0;
        double fromY = 0.0;
        double lastLeg = 0.0;
        double sampledSpeed = 0.0; // the speed the acceleration was last taken from
        qint64 sampledAtMs = 0;
    };

    static void start(Car &car, double x, double y, double speed, qint64 nowMs);
    static void takeSpeed(Car &car, double speed, qint64 nowMs);
    static void takeTravel(Car &car, double x, double y);
    static void turnToHere(Car &car, double travelled);

    Car cars[256];
};

#endif
