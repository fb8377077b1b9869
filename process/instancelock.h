// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef INSTANCELOCK_H
#define INSTANCELOCK_H

#include <string>

// One Tachyline at a time: a lock held for the life of the process, which the
// system releases however the holder ends, even killed outright. POSIX: flock
// on a file beside the block (on Linux /dev/shm/<name>.lock, so that it is
// seen exactly where the block is); Windows: a named mutex in the block's
// namespace.
class InstanceLock
{
public:
    enum Outcome { Acquired, HeldElsewhere, Failed };

    // Named after the block that it keeps to one writer.
    explicit InstanceLock(const std::string &blockName);
    ~InstanceLock();

    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    Outcome acquire();
    // Why acquire() failed, in a sentence.
    std::string errorString() const { return error; }

private:
    std::string name;
    std::string error;
#ifdef _WIN32
    void *mutex = nullptr;
#else
    int fd = -1;
#endif
};

#endif
