// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX: a crash is a signal, and ProcessSignals' handlers keep the block off.
#include "cruiseblockguard.h"

void CruiseBlockGuard::watchCrashes() { }
