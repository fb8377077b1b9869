#include "sharedcruiseblock.h"

#include <atomic>
#include <cstring>

SharedCruiseBlock cruiseState = {};
QMutex cruiseMutex;
void *sharedView = nullptr;

namespace {
std::atomic<bool> heldOff{ false };
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
} // namespace

void mirrorCruiseState()
{
    ++cruiseState.beat;
    SharedCruiseBlock published = cruiseState;
    if (heldOff.load(std::memory_order_relaxed))
        published.engaged = 0;
    quint32 words[3];
    std::memcpy(words, &published, sizeof words);
    // Volatile: each word is one 32-bit store the compiler may neither split nor merge.
    volatile quint32 *view = static_cast<volatile quint32 *>(sharedView);
    view[0] = words[0];
    view[1] = words[1];
    view[2] = words[2];
}

void holdCruiseOffInBlock()
{
    heldOff.store(true, std::memory_order_relaxed);
}

void releaseCruiseOffHold()
{
    heldOff.store(false, std::memory_order_relaxed);
}
