#include "namedsharedmemory.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <sys/mman.h>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

NamedSharedMemory::NamedSharedMemory(const std::string &name, std::size_t size)
    : name(name)
    , size(size)
{
}

bool NamedSharedMemory::fail(const std::string &why)
{
    close();
    error = "The block " + name + " " + why + ".";
    return false;
}

#ifdef _WIN32

static std::string systemError(DWORD code)
{
    char text[256] = {};
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message + " (error " + std::to_string(code) + ")";
}

bool NamedSharedMemory::createOrOpen()
{
    error.clear();
    // Backed by the paging file; an existing mapping of that name is returned as it is.
    handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(size), name.c_str());
    if (!handle)
        return fail("cannot be created: " + systemError(GetLastError()));
    return true;
}

void *NamedSharedMemory::map()
{
    if (!handle)
        return nullptr;
    void *view = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, size);
    if (!view)
        error = "The block " + name + " cannot be mapped: " + systemError(GetLastError()) + ".";
    return view;
}

bool NamedSharedMemory::openExisting()
{
    handle = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    return handle != nullptr;
}

const void *NamedSharedMemory::mapReadOnly()
{
    if (!handle)
        return nullptr;
    return MapViewOfFile(handle, FILE_MAP_READ, 0, 0, size);
}

void NamedSharedMemory::close()
{
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
}

void NamedSharedMemory::unmap(const void *view) const
{
    if (view)
        UnmapViewOfFile(view);
}

bool NamedSharedMemory::remove(const std::string &)
{
    return true;
}

#else

static std::string posixName(const std::string &name)
{
    return "/" + name;
}

bool NamedSharedMemory::createOrOpen()
{
    error.clear();
    // 0600: only this user may open it, as with a default Windows mapping.
    fd = shm_open(posixName(name).c_str(), O_CREAT | O_RDWR, 0600);
    // A directory of that name comes back as EINVAL, the name itself being valid.
    if (fd < 0 && errno == EINVAL)
        return fail("exists and is not a shared-memory object");
    if (fd < 0)
        return fail(std::string("cannot be opened: ") + std::strerror(errno));

    struct stat st;
    if (fstat(fd, &st) != 0)
        return fail(std::string("cannot be examined: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail("exists and is not a shared-memory object");
    // Another user could write to it, or shrink it so that the next write past
    // its end kills the process.
    if (st.st_uid != geteuid())
        return fail("exists and belongs to uid " + std::to_string(st.st_uid));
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
    fd = shm_open(posixName(name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat st;
    // Reading past the end of a shorter object would kill the reader.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(size)) {
        close();
        return false;
    }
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

bool NamedSharedMemory::remove(const std::string &name)
{
    return shm_unlink(posixName(name).c_str()) == 0;
}

#endif
