// SPDX-License-Identifier: GPL-3.0-or-later
#include "namedsharedmemory.h"

// Keeps name and size without opening anything; a failure closes the handle and leaves a sentence.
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
