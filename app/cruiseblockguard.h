#ifndef CRUISEBLOCKGUARD_H
#define CRUISEBLOCKGUARD_H

// The companion holds the car's speed for as long as the block says engaged.
// Once the process stops watching the pedals, the block must stop saying so:
// the guard publishes engaged 0 when it goes out of scope (every way out of
// main() after the block was mapped), and, from a fatal signal's handler or
// Windows' unhandled-exception filter, when the process crashes. The two
// speeds are left as they were: a companion may show them. Only SIGKILL, a
// power cut or a kernel crash can end the process with the block engaged.
class CruiseBlockGuard
{
public:
    // Takes the mapped block (sharedView, which must be set) into its care and
    // installs the crash handlers. One guard per process.
    CruiseBlockGuard();
    ~CruiseBlockGuard();

    CruiseBlockGuard(const CruiseBlockGuard &) = delete;
    CruiseBlockGuard &operator=(const CruiseBlockGuard &) = delete;

    // Clears the engaged byte of the guarded block with one store, taking no
    // lock: safe in a signal handler, on a thread of Windows', or while the
    // state's mutex is held by a thread that will never let go of it.
    static void clearEngagedNow();
};

#endif
