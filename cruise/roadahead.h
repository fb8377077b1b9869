// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef ROADAHEAD_H
#define ROADAHEAD_H

#include "cruise/carpositions.h"

#include <QtGlobal>

#include <optional>

// What lies on the driver's path (DriverPath): the car to follow, and the
// nearest car coming the other way. A car is on the path within halfLane of
// the arc and up to lookAhead along it. One that moves goes the driver's way
// (within sameWayDegrees of the path there) to be followed; one standing, or
// slower than standingStill, is in the way whichever way it last moved. Once
// a car is followed it is kept while it stays within keptLane of the path as
// the driver's car turns now, or as the car ahead's own direction says the
// road bends between them, so that the way into and out of a bend does not
// drop it; a closer car on the path still takes over at once. A car whose
// centre is less than carLength from the driver's along the path, ahead or
// behind, overlaps it: it is ahead at no distance at all, whichever way it
// goes. Distances are along the path, between bumpers.
class RoadAhead
{
public:
    static constexpr double lookAhead = 150.0; // m
    static constexpr double halfLane = 2.0; // m
    // A followed car may wander half as far again before it is let go.
    static constexpr double keptLane = halfLane * 1.5; // m
    static constexpr double sameWayDegrees = 45.0;
    static constexpr double standingStill = 1.0; // m/s
    // Centre to bumper and bumper to centre: the longest common cars. A
    // shorter car is followed a little farther back.
    static constexpr double carLength = 5.0; // m

    struct Car
    {
        quint8 plid = 0;
        double distance = 0.0; // m between bumpers, along the path
        double speed = 0.0; // m/s along the path; negative coming towards the driver
        double acceleration = 0.0; // m/s² along the path
    };
    struct Sight
    {
        std::optional<Car> ahead; // to follow: the nearest going the driver's way, or standing
        std::optional<Car> oncoming; // coming towards the driver: the soonest reached
    };

    // From the driver's car, placed just now; nothing when its way is not known.
    Sight look(const CarPositions &positions, quint8 own, qint64 nowMs);
    // Follow afresh: no car is kept.
    void restart() { kept = 0; }
    quint8 keptCar() const { return kept; }

private:
    quint8 kept = 0;
};

#endif
