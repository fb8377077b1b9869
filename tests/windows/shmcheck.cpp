// SPDX-License-Identifier: GPL-3.0-or-later
// Checks the Windows shared-memory layer for real: this process creates the block
// and writes 12 bytes, a second process opens it by name and must read the same.
#include "process/namedsharedmemory.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

static const char pattern[13] = "\x00\x00\x48\x41\x00\x00\xb0\x41\x01\x00\x00\x00";

static int reader(const std::string &name)
{
    // Opened as a companion would: by name, existing only, read-only.
    NamedSharedMemory missing(name + "_missing", 12);
    if (missing.openExisting()) {
        std::printf("reader: opened a block that does not exist\n");
        return 6;
    }
    NamedSharedMemory block(name, 12);
    if (!block.openExisting()) {
        std::printf("reader: cannot open %s\n", name.c_str());
        return 2;
    }
    const void *view = block.mapReadOnly();
    if (!view) {
        std::printf("reader: cannot map %s\n", name.c_str());
        return 3;
    }
    if (std::memcmp(view, pattern, 12) != 0) {
        std::printf("reader: the block holds other bytes\n");
        return 4;
    }
    std::printf("reader: read the same 12 bytes\n");
    return 0;
}

static int writer(const std::string &name)
{
    NamedSharedMemory block(name, 12);
    if (!block.createOrOpen() || GetLastError() == ERROR_ALREADY_EXISTS) {
        std::printf("writer: cannot create a new %s\n", name.c_str());
        return 2;
    }
    auto *view = static_cast<unsigned char *>(block.map());
    if (!view) {
        std::printf("writer: cannot map %s\n", name.c_str());
        return 3;
    }
    for (int i = 0; i < 12; ++i) {
        if (view[i] != 0) {
            std::printf("writer: a new block is not zero\n");
            return 4;
        }
    }
    std::memcpy(view, pattern, 12);
    std::printf("writer: wrote 12 bytes\n");

    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self + "\" read " + name;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::printf("writer: cannot start the reader\n");
        return 5;
    }
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return int(code);
}

int main(int argc, char **argv)
{
    const std::string name = argc > 2 ? argv[2] : "TACHYL_CHECK";
    if (argc > 1 && std::strcmp(argv[1], "read") == 0)
        return reader(name);
    return writer(name);
}
