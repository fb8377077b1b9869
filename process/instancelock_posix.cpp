// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: flock on a plain file beside the block.
#include "instancelock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string lockPath(const std::string &blockName)
{
#ifdef __linux__
    return "/dev/shm/" + blockName + ".lock";
#else
    return "/tmp/" + blockName + ".lock";
#endif
}
} // namespace

InstanceLock::InstanceLock(const std::string &blockName)
    : name(lockPath(blockName))
{
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close(fd);
}

InstanceLock::Outcome InstanceLock::acquire()
{
    // Read-only is enough to lock, and the file is never written. It stays
    // when the holder ends: removing it could let two processes lock two files.
    // An existing one is opened without O_CREAT, which a sticky folder refuses
    // for another user's file; a link is never followed, and nothing waits: a
    // pipe put there by anyone would otherwise hold the start-up for ever.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    for (int tries = 0; fd < 0 && tries < 3; ++tries) {
        fd = ::open(name.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL, 0644);
            // Whatever the umask: a Tachyline of another user must be able to see it held.
            if (fd >= 0)
                ::fchmod(fd, 0644);
        }
        if (fd < 0 && errno != EEXIST && errno != ENOENT)
            break;
    }
    if (fd < 0) {
        error = "The lock " + name + " cannot be opened: " + std::strerror(errno) + ".";
        return Failed;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fd = -1;
        error = "The lock " + name + " exists and is not a plain file.";
        return Failed;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return Acquired;
    const int why = errno;
    ::close(fd);
    fd = -1;
    if (why == EWOULDBLOCK)
        return HeldElsewhere;
    error = "The lock " + name + " cannot be taken: " + std::strerror(why) + ".";
    return Failed;
}
