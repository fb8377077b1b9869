// SPDX-License-Identifier: GPL-3.0-or-later
#include "cruiseblockguard.h"

#include "cruiseblockpublisher.h"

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
    CruiseBlockGuard::keepOff();
    if (previousTerminate)
        previousTerminate();
    std::abort();
}

} // namespace

CruiseBlockGuard::CruiseBlockGuard(void *view)
{
    engagedByte = static_cast<volatile quint8 *>(view) + offsetof(SharedCruiseBlock, engaged);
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

void CruiseBlockGuard::keepOff()
{
    CruiseBlockPublisher::keepOff();
    clearEngagedNow();
}

void CruiseBlockGuard::stopKeepingOff()
{
    CruiseBlockPublisher::stopKeepingOff();
}

// A copy that a signal interrupted may have put engaged 1 back after the
// handler's store; by the time the event loop gets here it has ended, and
// this store is the last word.
void CruiseBlockGuard::switchOff()
{
    if (engagedByte.load())
        keepOff();
}
