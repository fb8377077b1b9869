// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef FOLLOWING_H
#define FOLLOWING_H

#include "cruise/carpositions.h"
#include "cruise/followrule.h"
#include "cruise/roadahead.h"
#include "packets/is_mci.h"

#include <QtGlobal>

// The cruise core's following, kept apart from its other rules: the chosen
// gap, the cars' positions, what lies on the driver's path, the rule and its
// clock. Driven by the core, on its thread; times are the caller's, in ms,
// so that tests need no sleeps.
class Following
{
public:
    // No positions of the driver's car for this long while following: cruise off.
    static constexpr qint64 positionsTimeoutMs = 1000;
    // A watch this long after the one before finds the program itself stood
    // still (stopped, or starved of the processor): nobody asked for positions
    // meanwhile, so their time counts afresh. A stop has its own reason,
    // said by whoever sees the process continue.
    static constexpr qint64 lateWatchMs = 500;

    enum class Verdict { Keep, Moved, TooClose, NoPositions }; // Moved: the target

    // Turning following on or off starts it afresh; another gap, or the same
    // one again, carries on from the target as it is.
    void setGap(double seconds);
    double gapSeconds() const { return gap; }
    bool isOn() const { return gap > 0.0; }

    // Cruise went on: the target starts at the held speed, and the clocks afresh.
    void restart();
    // Positions: every car in the packet is placed; when the driver's car is
    // among them and cruise is engaged, the rule runs.
    Verdict place(const LFSPackets::IS_MCI &packet, quint8 ownPlid, bool engaged, float heldSpeed, qint64 nowMs);
    // While engaged, called often: whether the driver's car has been placed lately.
    Verdict watch(quint8 ownPlid, qint64 nowMs);
    void forget(quint8 plid) { positions.forget(plid); }
    void forgetAll() { positions.clear(); }

    // The held speed changes while engaged: what is published now. Behind a
    // car, or while lowered, never more than before.
    float hold(float from, float to);
    // The target as lowered, or the held speed.
    float target(float heldSpeed) const;
    bool isLowering() const { return isOn() && rule.isLimiting(); }

private:
    double gap = 0.0;
    CarPositions positions;
    RoadAhead road;
    FollowRule rule;
    qint64 lastRuleMs = -1;
    qint64 watchSinceMs = -1;
    qint64 lastWatchMs = -1;
};

#endif
