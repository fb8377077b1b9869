// SPDX-License-Identifier: GPL-3.0-or-later
#include "block/cruiseblockreader.h"

#include "block/sharedcruiseblock.h"
#include "process/namedsharedmemory.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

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
    detach();
}

void CruiseBlockReader::detach()
{
    if (block) {
        block->unmap(view);
        block->close();
    }
    view = nullptr;
    beatSeen = false;
    wasStale = false;
}

bool CruiseBlockReader::attach()
{
    if (view)
        return true;
    block = std::make_unique<NamedSharedMemory>(name, cruiseBlockSize);
    if (!block->openExisting()) {
        error = QString::fromStdString(block->errorString());
        return false;
    }
    error.clear();
    // The handle stays open with the view: on Windows a mapping loses its name
    // with its last handle, and Tachyline, started again, would then make a new
    // block while this reader went on watching the old one.
    view = static_cast<const unsigned char *>(block->mapReadOnly());
    if (!view)
        block->close();
    return view != nullptr;
}

QByteArray CruiseBlockReader::bytes() const
{
    if (!view)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char *>(view), int(cruiseBlockSize));
}

CruiseBlockReader::Reading CruiseBlockReader::decode(const QByteArray &bytes)
{
    if (bytes.size() < int(cruiseBlockSize))
        return Reading();
    return decode(reinterpret_cast<const unsigned char *>(bytes.constData()));
}

CruiseBlockReader::Reading CruiseBlockReader::decode(const unsigned char *bytes)
{
    Reading r;
    const quint32 current = qFromLittleEndian<quint32>(bytes);
    const quint32 target = qFromLittleEndian<quint32>(bytes + 4);
    std::memcpy(&r.currentSpeed, &current, 4);
    std::memcpy(&r.targetSpeed, &target, 4);
    r.engaged = bytes[8];
    r.beat = qFromLittleEndian<quint16>(bytes + 10);
    return r;
}

QByteArray CruiseBlockReader::encode(const Reading &reading)
{
    QByteArray bytes(int(cruiseBlockSize), '\0');
    quint32 word;
    std::memcpy(&word, &reading.currentSpeed, 4);
    qToLittleEndian(word, bytes.data());
    std::memcpy(&word, &reading.targetSpeed, 4);
    qToLittleEndian(word, bytes.data() + 4);
    bytes[8] = char(reading.engaged);
    qToLittleEndian(reading.beat, bytes.data() + 10);
    return bytes;
}

bool CruiseBlockReader::engagedAndAlive()
{
    if (!clock.isValid())
        clock.start();
    return engagedAndAlive(clock.elapsed());
}

bool CruiseBlockReader::engagedAndAlive(qint64 nowMs)
{
    const Reading r = read();
    if (!beatSeen || r.beat != lastBeat) {
        beatSeen = true;
        lastBeat = r.beat;
        beatMovedAt = nowMs;
    }
    wasStale = r.engaged == 1 && nowMs - beatMovedAt >= staleAfterMs;
    return attached() && r.engaged == 1 && !wasStale;
}
