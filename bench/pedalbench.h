#ifndef PEDALBENCH_H
#define PEDALBENCH_H

#include <QString>
#include <QTextStream>

// What the pedal program costs while it holds a speed, and how well its
// controller holds one: the controller against the stand-in's cars, as a
// table, and the built program's share of a core and wake-ups a second while
// a block of a bench's own name says engaged and beats a hundred times a
// second (a dry run: no virtual pedal, its ten lines a second to nowhere).
namespace PedalBench {

struct Cost
{
    double coreShare = 0.0; // of one core, 0 to 1
    double wakeUpsPerSecond = 0.0;
};

QString controllerTable();
// Over this many seconds of holding; false, with why, when it could not be measured.
bool measureHolding(const QString &pedalProgram, int seconds, Cost *cost, QString *error);
// The same of a program that only wakes a hundred times a second: the floor.
bool measureFloor(const QString &floorProgram, int seconds, Cost *cost, QString *error);
void print(const Cost &pedal, const Cost &floor, QTextStream &out);

} // namespace PedalBench

#endif
