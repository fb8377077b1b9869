#include "carpositions.h"

#include <cmath>

void CarPositions::update(const LFSPackets::IS_MCI::CompCar &compCar, qint64 nowMs)
{
    Car &car = cars[compCar.PLID];
    const double x = compCar.x();
    const double y = compCar.y();
    const double speed = compCar.metresPerSecond();
    // A car seen again after a while starts afresh: where it went meanwhile,
    // and how fast it got there, is not known.
    if (!car.track.known || nowMs - car.track.atMs > freshForMs)
        start(car, x, y, speed, nowMs);
    else
        takeSpeed(car, speed, nowMs);
    Track &track = car.track;
    track.atMs = nowMs;
    track.x = x;
    track.y = y;
    track.speed = speed;
    track.direction = compCar.Direction;
    takeTravel(car, x, y);
}

void CarPositions::start(Car &car, double x, double y, double speed, qint64 nowMs)
{
    car = Car();
    car.track.known = true;
    car.fromX = x;
    car.fromY = y;
    car.sampledSpeed = speed;
    car.sampledAtMs = nowMs;
}

void CarPositions::takeSpeed(Car &car, double speed, qint64 nowMs)
{
    const qint64 sinceMs = nowMs - car.sampledAtMs;
    if (sinceMs < speedSampleMs)
        return; // two answers close together say little of a change of speed
    const double seconds = double(sinceMs) / 1000.0;
    const double sample = (speed - car.sampledSpeed) / seconds;
    car.track.acceleration += (sample - car.track.acceleration) * seconds / (accelerationSeconds + seconds);
    car.sampledSpeed = speed;
    car.sampledAtMs = nowMs;
}

// The direction of travel over the last leg of at least minimumTravel, and
// the turn from the leg before, per metre between the legs' middles.
void CarPositions::takeTravel(Car &car, double x, double y)
{
    const double dx = x - car.fromX;
    const double dy = y - car.fromY;
    const double travelled = std::hypot(dx, dy);
    if (travelled < minimumTravel) {
        if (car.track.travelKnown)
            turnToHere(car, travelled);
        return;
    }
    Track &track = car.track;
    const double ux = dx / travelled;
    const double uy = dy / travelled;
    if (track.travelKnown) {
        // The sine of the turn: legs of a metre or two turn by little on any road.
        const double turn = car.legX * uy - car.legY * ux;
        const double sample = turn / ((car.lastLeg + travelled) / 2.0);
        track.curvature += (sample - track.curvature) * travelled / (curvatureMetres + travelled);
    }
    track.travelKnown = true;
    car.legX = ux;
    car.legY = uy;
    car.fromX = x;
    car.fromY = y;
    car.lastLeg = travelled;
    turnToHere(car, 0.0);
}

// A leg's direction is the way the car went at its middle: on a bend, the
// way it goes now has turned on since, by the curvature over the distance.
void CarPositions::turnToHere(Car &car, double beyondLeg)
{
    Track &track = car.track;
    const double turn = track.curvature * (car.lastLeg / 2.0 + beyondLeg);
    const double ux = car.legX - turn * car.legY;
    const double uy = car.legY + turn * car.legX;
    const double length = std::hypot(ux, uy);
    track.ux = ux / length;
    track.uy = uy / length;
}

void CarPositions::forget(quint8 plid)
{
    cars[plid] = Car();
}

void CarPositions::clear()
{
    for (Car &car : cars)
        car = Car();
}

qint64 CarPositions::placedAtMs(quint8 plid) const
{
    return cars[plid].track.known ? cars[plid].track.atMs : -1;
}

const CarPositions::Track *CarPositions::fresh(quint8 plid, qint64 nowMs) const
{
    const Track &track = cars[plid].track;
    return track.known && nowMs - track.atMs <= freshForMs ? &track : nullptr;
}
