// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CRUISEBLOCKPUBLISHER_H
#define CRUISEBLOCKPUBLISHER_H

#include "block/sharedcruiseblock.h"

// The cruise block's one writer: it keeps the master copy of the state and
// copies the whole of it into the 12 bytes it was given (the mapped block, or
// a test's buffer) as three aligned 32-bit stores, in ascending order, so that
// a reader never sees a field half-written; the last store carries engaged and
// the beat together, and every copy moves the beat.
// Its owner changes the state and publishes it, all on the event loop's
// thread, so nothing here is locked. What a signal handler, or Windows' console
// thread, may do is keep the block off (keepOff()): lock-free, and obeyed by
// every copy until released.
class CruiseBlockPublisher
{
public:
    // view: 12 bytes, 4-aligned, that outlive the publisher. Nothing is
    // written until publish().
    explicit CruiseBlockPublisher(void *view);

    const SharedCruiseBlock &state() const { return master; }
    SharedCruiseBlock &state() { return master; }
    // Copies the state into the view, engaged 0 while the block is kept off,
    // and counts the copy in the beat.
    void publish();

    // While held (safe in a signal handler or on another thread), every copy
    // says engaged 0 whatever the state says: the process is stopping, or was
    // stopped, and nobody watches the pedals.
    static void keepOff();
    static void stopKeepingOff();
    static bool isKeptOff();

    CruiseBlockPublisher(const CruiseBlockPublisher &) = delete;
    CruiseBlockPublisher &operator=(const CruiseBlockPublisher &) = delete;

private:
    SharedCruiseBlock master = {};
    volatile quint32 *view;
};

#endif
