#include "cruiseblockguard.h"

#include "sharedcruiseblock.h"

#include <QMutexLocker>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <exception>

namespace {
// Lock-free, so a signal handler may read it.
std::atomic<volatile quint8 *> engagedByte{ nullptr };
static_assert(std::atomic<volatile quint8 *>::is_always_lock_free, "read from a signal handler");

std::terminate_handler previousTerminate = nullptr;

// An exception nobody caught, or a noexcept broken: the process is about to
// abort, and the abort must not find the block engaged.
[[noreturn]] void onTerminate()
{
    CruiseBlockGuard::holdOff();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

CruiseBlockGuard::CruiseBlockGuard()
{
    engagedByte = static_cast<volatile quint8 *>(sharedView) + offsetof(SharedCruiseBlock, engaged);
    previousTerminate = std::set_terminate(onTerminate);
    watchCrashes();
}

CruiseBlockGuard::~CruiseBlockGuard()
{
    // The handlers stay: a crash during the rest of tear-down finds the block off already.
    switchOff();
}

void CruiseBlockGuard::clearEngagedNow()
{
    if (volatile quint8 *engaged = engagedByte.load())
        *engaged = 0;
}

void CruiseBlockGuard::holdOff()
{
    holdCruiseOffInBlock();
    clearEngagedNow();
}

void CruiseBlockGuard::releaseHold()
{
    releaseCruiseOffHold();
}

void CruiseBlockGuard::switchOff()
{
    if (!engagedByte.load())
        return;
    holdOff();
    // Copied once more under the lock: a copy that was under way when the
    // hold began may have put engaged 1 back.
    QMutexLocker lock(&cruiseMutex);
    mirrorCruiseState();
}
