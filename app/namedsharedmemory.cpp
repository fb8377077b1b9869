#include "namedsharedmemory.h"

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <sys/mman.h>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

NamedSharedMemory::NamedSharedMemory(const std::string &name)
    : name(name)
{
}

#ifdef _WIN32

bool NamedSharedMemory::createOrOpen()
{
    // Backed by the paging file; an existing mapping of that name is returned as it is.
    handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, DWORD(blockSize), name.c_str());
    return handle != nullptr;
}

void *NamedSharedMemory::map()
{
    if (!handle)
        return nullptr;
    return MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, blockSize);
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
    return MapViewOfFile(handle, FILE_MAP_READ, 0, 0, blockSize);
}

void NamedSharedMemory::close()
{
    if (handle)
        CloseHandle(handle);
    handle = nullptr;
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
    // 0600: only this user may open it, as with a default Windows mapping.
    fd = shm_open(posixName(name).c_str(), O_CREAT | O_RDWR, 0600);
    if (fd < 0)
        return false;

    struct stat st;
    const bool usable = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
        && (st.st_size >= off_t(blockSize) || ftruncate(fd, off_t(blockSize)) == 0);
    if (!usable) {
        // Writing past the end of a shorter mapping would kill the process.
        close();
        return false;
    }
    return true;
}

void *NamedSharedMemory::map()
{
    if (fd < 0)
        return nullptr;
    void *view = mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

bool NamedSharedMemory::openExisting()
{
    fd = shm_open(posixName(name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    struct stat st;
    // Reading past the end of a shorter object would kill the reader.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < off_t(blockSize)) {
        close();
        return false;
    }
    return true;
}

const void *NamedSharedMemory::mapReadOnly()
{
    if (fd < 0)
        return nullptr;
    void *view = mmap(nullptr, blockSize, PROT_READ, MAP_SHARED, fd, 0);
    return view == MAP_FAILED ? nullptr : view;
}

void NamedSharedMemory::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool NamedSharedMemory::remove(const std::string &name)
{
    return shm_unlink(posixName(name).c_str()) == 0;
}

#endif
