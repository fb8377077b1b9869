#ifndef CARPOSITIONS_H
#define CARPOSITIONS_H

#include "packets/is_mci.h"

#include <QtGlobal>

#include <optional>

// Where the cars are, as the simulator last said, in a fixed table by PLID
// (nothing allocated however often it is told), and the car ahead of the
// driver's. Each car's direction of travel is taken from its own successive
// positions, at least minimumTravel apart: that needs no convention for the
// sense of the simulator's angles. A position older than freshForMs is never
// used; a car that left is forgotten at once.
class CarPositions
{
public:
    static constexpr qint64 freshForMs = 500;
    static constexpr double minimumTravel = 1.0; // m
    // The car ahead: seen along the driver's direction of travel this far
    // ahead at most, this far to either side at most, and going the same way
    // within this angle.
    static constexpr double lookAhead = 150.0; // m
    static constexpr double halfLane = 2.0; // m
    static constexpr double sameWayDegrees = 45.0;
    // Slower than this, a car's direction of travel says nothing: in the way, it is ahead.
    static constexpr double standingStill = 1.0; // m/s

    struct Ahead
    {
        quint8 plid = 0;
        double distance = 0.0; // along the driver's direction of travel, m
        double speed = 0.0; // its own, m/s
    };

    void update(const LFSPackets::IS_MCI::CompCar &car, qint64 nowMs);
    void forget(quint8 plid);
    void clear();

    // The driver's car: when it was last placed (-1: never).
    qint64 placedAtMs(quint8 plid) const;
    double speedOf(quint8 plid) const { return cars[plid].speed; }
    // The nearest car ahead of this one, if it and its own position are fresh
    // and its direction of travel is known.
    std::optional<Ahead> carAhead(quint8 own, qint64 nowMs) const;

private:
    struct Car
    {
        bool known = false;
        qint64 atMs = 0;
        double x = 0.0;
        double y = 0.0;
        double speed = 0.0;
        quint16 direction = 0; // the simulator's, for a car not yet seen moving
        // Direction of travel, a unit vector, once the car has moved far enough.
        bool travelKnown = false;
        double ux = 0.0;
        double uy = 0.0;
        double fromX = 0.0; // where the last direction was measured from
        double fromY = 0.0;
    };

    bool goesSameWay(const Car &own, const Car &other) const;

    Car cars[256];
};

#endif
