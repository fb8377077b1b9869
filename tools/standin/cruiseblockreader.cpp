/*
 * Maps the named block read-only at the first attach() that succeeds and keeps that view until
 * destruction. Callers poll attach() until it is true and then read(), which decodes a copy of the
 * bytes; before that, read() gives all zeros.
 */
#include "cruiseblockreader.h"

#include "app/namedsharedmemory.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <sys/mman.h>
#endif

// Bit for bit, so that a NaN that stays a NaN is no change.
static quint32 bitsOf(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Stricter than comparing floats in one case, as 0.0 and -0.0 differ here.
bool CruiseBlockReader::Reading::operator==(const Reading &o) const
{
    return bitsOf(currentSpeed) == bitsOf(o.currentSpeed) && bitsOf(targetSpeed) == bitsOf(o.targetSpeed)
        && engaged == o.engaged;
}

// A speed of 22.3 m/s comes out as "22.3 m/s (80 km/h)".
QString CruiseBlockReader::Reading::describe() const
{
    auto both = [](float ms) {
        return QStringLiteral("%1 m/s (%2 km/h)").arg(double(ms), 0, 'f', 1).arg(double(ms) * 3.6, 0, 'f', 0);
    };
    return QStringLiteral("speed %1, target %2, engaged %3").arg(both(currentSpeed), both(targetSpeed)).arg(engaged);
}

CruiseBlockReader::CruiseBlockReader(const std::string &name)
    : name(name)
{
}

CruiseBlockReader::~CruiseBlockReader()
{
    if (!view)
        return;
#ifdef _WIN32
    UnmapViewOfFile(view);
#else
    munmap(const_cast<unsigned char *>(view), NamedSharedMemory::blockSize);
#endif
}

bool CruiseBlockReader::attach()
{
    if (view)
        return true;
    block = std::make_unique<NamedSharedMemory>(name);
    if (!block->openExisting())
        return false;
    view = static_cast<const unsigned char *>(block->mapReadOnly());
    // The view stays in use after this close; the destructor unmaps it.
    block->close();
    return view != nullptr;
}

CruiseBlockReader::Reading CruiseBlockReader::read() const
{
    Reading r;
    if (!view)
        return r;
    unsigned char bytes[12];
    std::memcpy(bytes, view, sizeof bytes);
    // Speed is in bytes 0 to 3, target in 4 to 7, engaged in byte 8; the last three are not
    // decoded.
    const quint32 current = qFromLittleEndian<quint32>(bytes);
    const quint32 target = qFromLittleEndian<quint32>(bytes + 4);
    std::memcpy(&r.currentSpeed, &current, 4);
    std::memcpy(&r.targetSpeed, &target, 4);
    r.engaged = bytes[8];
    return r;
}
