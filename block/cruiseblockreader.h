// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CRUISEBLOCKREADER_H
#define CRUISEBLOCKREADER_H

#include "block/sharedcruiseblock.h"
#include "process/namedsharedmemory.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <memory>
#include <string>

// Reads the published cruise block as a companion does: by name, read-only,
// 12 bytes little-endian. Never creates the block. Keeps the companions' rule:
// engaged counts only while the beat moves, and the same beat for
// staleAfterMs means off (Tachyline stopped, or killed, with engaged 1 behind).
class CruiseBlockReader
{
public:
    struct Reading
    {
        float currentSpeed = 0.0f;
        float targetSpeed = 0.0f;
        int engaged = 0;
        quint16 beat = 0;
        QString describe() const;
    };

    static constexpr qint64 staleAfterMs = 500;

    explicit CruiseBlockReader(const std::string &name = cruiseBlockName);
    ~CruiseBlockReader();

    QString blockName() const { return QString::fromStdString(name); }
    // Opens the block if it exists; true while it is open.
    bool attach();
    // Why the last attach() failed when the block is there but cannot be read
    // (another user's, with the way out); empty while there is simply none.
    QString errorString() const { return error; }
    bool attached() const { return view != nullptr; }
    // Whether the block read here still has the name: false once it was
    // removed, or removed and made again, and a companion must let go.
    bool stillNamed() const { return view && block->stillNamed(); }
    // Lets the block go; the next attach() opens whatever has the name then.
    void detach();
    // Nothing allocated: a companion reads it a hundred times a second.
    Reading read() const { return view ? decode(view) : Reading(); }
    // The 12 bytes as they are; empty while not attached.
    QByteArray bytes() const;

    // Reads the block and answers whether cruise is engaged by a Tachyline that
    // lives: engaged 1, and the beat seen moving within the last staleAfterMs.
    // A beat first seen counts as moving then. Meant to be asked often (a
    // companion asks at every step of its control loop).
    bool engagedAndAlive();
    // The same by the caller's own clock, in milliseconds.
    bool engagedAndAlive(qint64 nowMs);
    // As of the last of those: engaged 1 behind a beat that stood still.
    bool stale() const { return wasStale; }

    // Any 12 bytes in the block's layout; shorter input reads as all zero.
    static Reading decode(const QByteArray &bytes);
    static Reading decode(const unsigned char *bytes);
    // A reading as the block holds it: what a test expects, or writes.
    static QByteArray encode(const Reading &reading);
    // The bytes but the beat: what a change of the cruise state changes.
    static QByteArray stateBytes(const QByteArray &bytes) { return bytes.left(10); }

private:
    std::string name;
    std::unique_ptr<NamedSharedMemory> block;
    const unsigned char *view = nullptr;
    QString error;
    QElapsedTimer clock;
    bool beatSeen = false;
    quint16 lastBeat = 0;
    qint64 beatMovedAt = 0;
    bool wasStale = false;
};

#endif
