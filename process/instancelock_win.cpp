// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a named mutex, whose existence is the lock.
#include "instancelock.h"

#include <string>

#include <windows.h>

InstanceLock::InstanceLock(const std::string &blockName)
    : name(blockName + ".lock")
{
}

InstanceLock::~InstanceLock()
{
    if (mutex)
        CloseHandle(mutex);
}

InstanceLock::Outcome InstanceLock::acquire()
{
    // The mutex is never waited on: that it exists is the lock, and it goes
    // with the last handle, when the holder ends however it ends.
    mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    const DWORD why = GetLastError();
    if (mutex && why != ERROR_ALREADY_EXISTS)
        return Acquired;
    if (mutex) {
        CloseHandle(mutex);
        mutex = nullptr;
    }
    // Access denied: it exists, made by a process of another user.
    if (why == ERROR_ALREADY_EXISTS || why == ERROR_ACCESS_DENIED)
        return HeldElsewhere;
    error = "The lock " + name + " cannot be created (error " + std::to_string(why) + ").";
    return Failed;
}
