// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: shm_open and mmap.
#include "namedsharedmemory.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
// The object is a file in /dev/shm, where anyone may put a pipe of its name;
// elsewhere shm_open may refuse flags beyond the ones POSIX names.
constexpr int nonBlocking = O_NONBLOCK;
#else
constexpr int nonBlocking = 0;
#endif

static std::string posixName(const std::string &name)
{
    return "/" + name;
}

#ifdef __linux__
// Where Linux shows a shared-memory object as a file.
static std::string filePath(const std::string &name)
{
    return "/dev/shm/" + name;
}
#endif

static std::string userName(unsigned uid)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(uid_t(uid), &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return std::string();
    return found->pw_name;
}

// Another user's block can be changed or cut short under this process: it is
// refused, with whose it is and how to get rid of it once nobody uses it.
bool NamedSharedMemory::failOwnedBy(unsigned owner)
{
    close();
    const std::string user = userName(owner);
    const std::string uid = "uid " + std::to_string(owner);
    error = "The block " + name + " belongs to " + (user.empty() ? uid : user + " (" + uid + ")")
        + ", left by a Tachyline run as that user. If none runs as " + (user.empty() ? "that user" : user) + " now, ";
#ifdef __linux__
    error += std::string("remove it: ") + (geteuid() == 0 ? "" : "sudo ") + "rm " + filePath(name);
#else
    error += "remove it as that user (shm_unlink(\"" + posixName(name) + "\")), or restart the computer";
#endif
    return false;
}

// Who owns a block that cannot be opened, where the system shows it; -1 when
// it does not.
static long ownerOf(const std::string &name)
{
#ifdef __linux__
    struct stat st;
    if (stat(filePath(name).c_str(), &st) == 0)
        return long(st.st_uid);
#else
    (void)name;
#endif
    return -1;
}

// Access refused: most often the block is another user's, and then it says whose.
bool NamedSharedMemory::failAccessRefused()
{
    const long owner = ownerOf(name);
    if (owner >= 0 && uid_t(owner) != geteuid())
        return failOwnedBy(unsigned(owner));
    return fail(std::string("cannot be opened: ") + std::strerror(EACCES));
}

bool NamedSharedMemory::createOrOpen()
{
    error.clear();
    // 0600: only this user may open it, as with a default Windows mapping.
    fd = shm_open(posixName(name).c_str(), O_CREAT | O_RDWR | nonBlocking, 0600);
    // A directory of that name comes back as EINVAL, the name itself being valid.
    if (fd < 0 && errno == EINVAL)
        return fail("exists and is not a shared-memory object");
    if (fd < 0 && errno == EACCES)
        return failAccessRefused();
    if (fd < 0)
        return fail(std::string("cannot be opened: ") + std::strerror(errno));

    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail(std::string("cannot be examined: ") + std::strerror(errno));
    openedDevice = st.st_dev;
    openedInode = st.st_ino;
    if (!S_ISREG(st.st_mode))
        return fail("exists and is not a shared-memory object");
    // Another user could write to it, or shrink it so that the next write past
    // its end kills the process.
    if (st.st_uid != geteuid())
        return failOwnedBy(unsigned(st.st_uid));
    if ((st.st_mode & 0077) != 0 && fchmod(fd, 0600) != 0)
        return fail(std::string("is open to other users and cannot be narrowed to its owner: ") + std::strerror(errno));
    // Grown, never shrunk: a longer one may be someone's on purpose.
    if (st.st_size < off_t(size) && ftruncate(fd, off_t(size)) != 0)
        return fail("cannot be given its " + std::to_string(size) + " bytes: " + std::strerror(errno));
    return true;
}

void *NamedSharedMemory::map()
{
    if (fd < 0)
        return nullptr;
    void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        error = "The block " + name + " cannot be mapped: " + std::strerror(errno) + ".";
        return nullptr;
    }
    return view;
}

bool NamedSharedMemory::openExisting()
{
    error.clear();
    // Without waiting: read-only, a pipe of that name would wait for a writer.
    fd = shm_open(posixName(name).c_str(), O_RDONLY | nonBlocking, 0);
    if (fd < 0 && errno == EACCES)
        return failAccessRefused();
    if (fd < 0)
        return false;
    struct stat st;
    // Reading past the end of a shorter object would kill the reader.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(size)) {
        close();
        return false;
    }
    openedDevice = st.st_dev;
    openedInode = st.st_ino;
#ifdef __linux__
    namedPath = filePath(name);
#else
    namedPath = posixName(name);
#endif
    return true;
}

const void *NamedSharedMemory::mapReadOnly()
{
    if (fd < 0)
        return nullptr;
    void *view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

void NamedSharedMemory::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void NamedSharedMemory::unmap(const void *view) const
{
    if (view)
        munmap(const_cast<void *>(view), size);
}

// A reader asks this a hundred times a second: one look at the name, compared
// with what was opened.
bool NamedSharedMemory::stillNamed() const
{
    if (fd < 0)
        return false;
    struct stat named;
#ifdef __linux__
    if (stat(namedPath.c_str(), &named) != 0)
        return false;
#else
    const int other = shm_open(namedPath.c_str(), O_RDONLY | nonBlocking, 0);
    if (other < 0)
        return false;
    const bool examined = fstat(other, &named) == 0;
    ::close(other);
    if (!examined)
        return false;
#endif
    return named.st_ino == openedInode && named.st_dev == openedDevice;
}

bool NamedSharedMemory::remove(const std::string &name)
{
    return shm_unlink(posixName(name).c_str()) == 0;
}
