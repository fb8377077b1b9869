// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef CRUISEBLOCKGUARD_H
#define CRUISEBLOCKGUARD_H

// The companion holds the car's speed for as long as the block says engaged
// and its beat moves. Once the process stops watching the pedals, the block
// must stop saying engaged: the guard publishes engaged 0 when it goes out of
// scope (every way out of main() after the block was mapped), and gives every
// other way out what it needs to say so first: a store that is safe in a
// signal handler (the process's signals use it), a terminate handler, and on
// Windows an unhandled-exception filter. The two speeds are left as they
// were: a companion may show them. What no handler can catch (SIGKILL,
// SIGSTOP, the OOM killer, a process ended from outside on Windows) leaves
// engaged 1 behind a beat that no longer moves.
class CruiseBlockGuard
{
public:
    // Takes the mapped block into its care and installs the terminate handler
    // and, on Windows, the exception filter. One guard per process.
    explicit CruiseBlockGuard(void *view);
    ~CruiseBlockGuard();

    CruiseBlockGuard(const CruiseBlockGuard &) = delete;
    CruiseBlockGuard &operator=(const CruiseBlockGuard &) = delete;

    // Clears the engaged byte of the guarded block with one store, taking no
    // lock: safe in a signal handler, or on a thread of Windows' while the
    // event loop's thread is in the middle of a copy.
    static void clearEngagedNow();
    // The same, and every later copy says off too until stopKeepingOff(): for a
    // stop or a suspension that the event loop has yet to act on. Safe where
    // clearEngagedNow() is.
    static void keepOff();
    static void stopKeepingOff();
    // The block off for good, speeds kept, whatever the state says: in the
    // event loop, for a stop. Does nothing while no block is guarded. The hold
    // and the store are enough: every copy of the state is made on the event
    // loop's thread, so none can be under way beside this one.
    static void switchOff();

private:
    // What the platform has beyond signals for a crash (cruiseblockguard_posix.cpp, _win.cpp).
    static void watchCrashes();
};

#endif
