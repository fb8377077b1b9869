#include "sharedcruiseblock.h"

#include <cstring>

SharedCruiseBlock cruiseState = {};
CruisePlayers cruisePlayers = {};
QMutex cruiseMutex;
void *sharedView = nullptr;

void mirrorCruiseState()
{
    quint32 words[3];
    std::memcpy(words, &cruiseState, sizeof words);
    // Volatile: each word is one 32-bit store the compiler may neither split nor merge.
    volatile quint32 *view = static_cast<volatile quint32 *>(sharedView);
    view[0] = words[0];
    view[1] = words[1];
    view[2] = words[2];
}
