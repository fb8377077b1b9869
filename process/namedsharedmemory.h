// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NAMEDSHAREDMEMORY_H
#define NAMEDSHAREDMEMORY_H

#include <cstddef>
#include <string>

// A named block of shared memory of a given size that other processes of the
// same user open by the same name. Windows: a paging-file mapping; POSIX:
// shm_open. Free of Qt so that the Windows build can be checked on its own.
class NamedSharedMemory
{
public:
    NamedSharedMemory(const std::string &name, std::size_t size);
    // Keeps the block alive: the mapping is released when the process ends.
    ~NamedSharedMemory() = default;

    NamedSharedMemory(const NamedSharedMemory &) = delete;
    NamedSharedMemory &operator=(const NamedSharedMemory &) = delete;

    // Creates the block, or opens it when it exists; an existing one keeps its
    // contents. POSIX: one of this user's that others may open is narrowed to
    // this user alone; one of another user's, or anything but a shared-memory
    // object, is refused. For another user's, errorString() names the owner
    // and the way out.
    bool createOrOpen();
    // Maps the block's bytes read-write from offset 0; nullptr on failure.
    void *map();

    // For readers: opens an existing block only, never creating one, and maps
    // it read-only. False with an empty errorString() while there is none;
    // with the owner and the way out when it is another user's.
    bool openExisting();
    const void *mapReadOnly();
    // Closes the handle; a view already mapped stays valid.
    void close();
    // Releases a view that map() or mapReadOnly() gave.
    void unmap(const void *view) const;

    // Whether the name still leads to the block opened here: false once it was
    // removed, or removed and made again (POSIX; on Windows the handle held
    // here keeps the name). Needs the handle open.
    bool stillNamed() const;
    // Removes the name (POSIX only; a Windows mapping goes with its last handle).
    static bool remove(const std::string &name);

    // Why the last operation failed, in a sentence; empty after success.
    std::string errorString() const { return error; }

private:
    bool fail(const std::string &why);
    bool failOwnedBy(unsigned owner);
    bool failAccessRefused();

    std::string name;
    std::size_t size;
    std::string error;
#ifdef _WIN32
    void *handle = nullptr;
#else
    int fd = -1;
    // What was opened, as the system tells files apart, and where its name is
    // looked up: stillNamed() compares, and allocates nothing.
    std::string namedPath;
    unsigned long long openedDevice = 0;
    unsigned long long openedInode = 0;
#endif
};

#endif
