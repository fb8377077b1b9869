// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a crash is an exception nobody handles; the block is kept off before
// whatever would have happened without this filter.
#include "cruiseblockguard.h"

#include <windows.h>

namespace {
LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *exception)
{
    CruiseBlockGuard::keepOff();
    return previousFilter ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}
} // namespace

void CruiseBlockGuard::watchCrashes()
{
    previousFilter = SetUnhandledExceptionFilter(onUnhandledException);
}
