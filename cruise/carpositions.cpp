#include "carpositions.h"

#include <cmath>
#include <cstdlib>

namespace {
constexpr double pi = 3.14159265358979323846;
} // namespace

void CarPositions::update(const LFSPackets::IS_MCI::CompCar &compCar, qint64 nowMs)
{
    Car &car = cars[compCar.PLID];
    const double x = compCar.x();
    const double y = compCar.y();
    if (!car.known) {
        car = Car();
        car.fromX = x;
        car.fromY = y;
    }
    car.known = true;
    car.atMs = nowMs;
    car.x = x;
    car.y = y;
    car.speed = compCar.metresPerSecond();
    car.direction = compCar.Direction;
    const double dx = x - car.fromX;
    const double dy = y - car.fromY;
    const double travelled = std::hypot(dx, dy);
    if (travelled >= minimumTravel) {
        car.travelKnown = true;
        car.ux = dx / travelled;
        car.uy = dy / travelled;
        car.fromX = x;
        car.fromY = y;
    }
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
    return cars[plid].known ? cars[plid].atMs : -1;
}

bool CarPositions::goesSameWay(const Car &own, const Car &other) const
{
    if (other.travelKnown)
        return own.ux * other.ux + own.uy * other.uy >= std::cos(sameWayDegrees * pi / 180.0);
    if (other.speed < standingStill)
        return true; // standing in the way
    // Not yet seen moving far enough: the angle between the two cars' own
    // directions, whichever sense the simulator counts them in.
    const int apart = std::abs(int(qint16(quint16(other.direction - own.direction))));
    return apart <= int(sameWayDegrees / 180.0 * 32768.0);
}

std::optional<CarPositions::Ahead> CarPositions::carAhead(quint8 ownPlid, qint64 nowMs) const
{
    const Car &own = cars[ownPlid];
    if (!own.known || !own.travelKnown || nowMs - own.atMs > freshForMs)
        return std::nullopt;
    std::optional<Ahead> nearest;
    for (int plid = 1; plid < 256; ++plid) {
        const Car &other = cars[plid];
        if (plid == ownPlid || !other.known || nowMs - other.atMs > freshForMs)
            continue;
        const double rx = other.x - own.x;
        const double ry = other.y - own.y;
        const double along = rx * own.ux + ry * own.uy;
        const double aside = std::fabs(rx * own.uy - ry * own.ux);
        if (along < 0.0 || along > lookAhead || aside > halfLane || !goesSameWay(own, other))
            continue;
        if (!nearest || along < nearest->distance)
            nearest = Ahead{ quint8(plid), along, other.speed };
    }
    return nearest;
}
