// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef SHAREDCRUISEBLOCK_H
#define SHAREDCRUISEBLOCK_H

#include <QtGlobal>

#include <cstddef>

// The cruise state: what the InSim side decides and the OutGauge side measures.
// The same 12 bytes, little-endian, are copied into the named block that the
// companion process reads (CruiseBlockPublisher).
struct SharedCruiseBlock
{
    float currentSpeed; // m/s, from the latest stored telemetry packet
    float targetSpeed; // m/s, the speed to hold
    quint8 engaged; // 1 while cruise is engaged, else 0
    quint8 reserved; // always zero
    // One more with every copy into the block, wrapping from 65535 to 0: a
    // companion tells a live writer from a stopped one by whether it moves.
    quint16 beat;
};

static_assert(sizeof(SharedCruiseBlock) == 12, "the companion reads exactly 12 bytes");
static_assert(offsetof(SharedCruiseBlock, currentSpeed) == 0, "currentSpeed at 0");
static_assert(offsetof(SharedCruiseBlock, targetSpeed) == 4, "targetSpeed at 4");
static_assert(offsetof(SharedCruiseBlock, engaged) == 8, "engaged at 8");
static_assert(offsetof(SharedCruiseBlock, reserved) == 9, "reserved at 9");
static_assert(offsetof(SharedCruiseBlock, beat) == 10, "beat at 10");
static_assert(alignof(SharedCruiseBlock) == 4, "copied as three aligned 32-bit words");

// The name under which the companion opens the block: no namespace prefix.
constexpr char cruiseBlockName[] = "TACHYL_SHARED";
constexpr std::size_t cruiseBlockSize = sizeof(SharedCruiseBlock);

#endif
