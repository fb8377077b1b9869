// SPDX-License-Identifier: GPL-3.0-or-later
#include "cruiseblockpublisher.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<bool> keptOff{ false };
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

CruiseBlockPublisher::CruiseBlockPublisher(void *view)
    : view(static_cast<volatile quint32 *>(view))
{
}

void CruiseBlockPublisher::publish()
{
    ++master.beat;
    SharedCruiseBlock published = master;
    if (keptOff.load(std::memory_order_relaxed))
        published.engaged = 0;
    quint32 words[3];
    std::memcpy(words, &published, sizeof words);
    // Volatile: each word is one 32-bit store the compiler may neither split nor merge.
    view[0] = words[0];
    view[1] = words[1];
    view[2] = words[2];
}

void CruiseBlockPublisher::keepOff()
{
    keptOff.store(true, std::memory_order_relaxed);
}

void CruiseBlockPublisher::stopKeepingOff()
{
    keptOff.store(false, std::memory_order_relaxed);
}

bool CruiseBlockPublisher::isKeptOff()
{
    return keptOff.load(std::memory_order_relaxed);
}
