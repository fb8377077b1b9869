// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: a named file mapping in the session's namespace.
#include "namedsharedmemory.h"

#include <cerrno>
#include <cstring>

#include <windows.h>

// Reaches a block through one mapping handle: createOrOpen() or openExisting() obtains it, map()
// or mapReadOnly() makes views from it, and close() gives it up. Views are released separately, by
// unmap(). The system drops the name once no handle or view is left, so remove() has nothing to
// do.
static std::string systemError(DWORD code)
{
    char text[256] = {};
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text, nullptr);
    std::string message(text, length);
    // Strips the ending so that the code continues the sentence: "Access is denied.\r\n" becomes
    // "Access is denied (error 5)".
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
    // Opened for reading only: mapReadOnly() works on this handle, while map() would be refused.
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
    // Cleared so that a second close() does nothing and map() returns nullptr.
    handle = nullptr;
}

void NamedSharedMemory::unmap(const void *view) const
{
    if (view)
        UnmapViewOfFile(view);
}

bool NamedSharedMemory::stillNamed() const
{
    return handle != nullptr;
}

bool NamedSharedMemory::remove(const std::string &)
{
    return true;
}
