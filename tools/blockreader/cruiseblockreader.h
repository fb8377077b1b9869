#ifndef CRUISEBLOCKREADER_H
#define CRUISEBLOCKREADER_H

#include "app/namedsharedmemory.h"
#include "app/sharedcruiseblock.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>

// Reads the published cruise block as a companion does: by name, read-only,
// 12 bytes little-endian. Never creates the block.
class CruiseBlockReader
{
public:
    struct Reading
    {
        float currentSpeed = 0.0f;
        float targetSpeed = 0.0f;
        int engaged = 0;
        QString describe() const;
    };

    explicit CruiseBlockReader(const std::string &name = cruiseBlockName);
    ~CruiseBlockReader();

    // Opens the block if it exists; true while it is open.
    bool attach();
    bool attached() const { return view != nullptr; }
    Reading read() const { return decode(bytes()); }
    // The 12 bytes as they are; empty while not attached.
    QByteArray bytes() const;

    // Any 12 bytes in the block's layout; shorter input reads as all zero.
    static Reading decode(const QByteArray &bytes);

private:
    std::string name;
    std::unique_ptr<NamedSharedMemory> block;
    const unsigned char *view = nullptr;
};

#endif
