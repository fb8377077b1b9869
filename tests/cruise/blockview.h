// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef BLOCKVIEW_H
#define BLOCKVIEW_H

#include "block/cruiseblockreader.h"
#include "block/sharedcruiseblock.h"

#include <QByteArray>

// Twelve bytes in place of the mapped block: a cruise core made on data()
// copies its state here, and a test reads it as the companion reads the block.
class BlockView
{
public:
    // Zeroed.
    void attach();
    void *data() { return bytesOfBlock; }

    // Every byte 0xee, which no copy leaves: untouched() tells whether one came since.
    void mark();
    bool untouched() const;

    QByteArray bytes() const;
    CruiseBlockReader::Reading reading() const;
    unsigned char &operator[](int i) { return bytesOfBlock[i]; }

private:
    alignas(4) unsigned char bytesOfBlock[cruiseBlockSize] = {};
};

#endif
