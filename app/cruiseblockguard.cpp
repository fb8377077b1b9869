#include "cruiseblockguard.h"

#include "sharedcruiseblock.h"

#include <QMutexLocker>

#include <atomic>
#include <cstddef>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <csignal>
#endif

namespace {
// Lock-free, so a signal handler may read it.
std::atomic<volatile quint8 *> engagedByte{ nullptr };
static_assert(std::atomic<volatile quint8 *>::is_always_lock_free, "read from a signal handler");

#ifdef _WIN32

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS *exception)
{
    CruiseBlockGuard::clearEngagedNow();
    // Whatever would have happened without this filter happens now.
    return previousFilter ? previousFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

void installCrashHandlers()
{
    previousFilter = SetUnhandledExceptionFilter(onUnhandledException);
}

#else

constexpr int fatalSignals[] = { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT };
constexpr std::size_t fatalSignalCount = sizeof fatalSignals / sizeof fatalSignals[0];
struct sigaction previousActions[fatalSignalCount];

void onFatalSignal(int signal, siginfo_t *info, void *)
{
    CruiseBlockGuard::clearEngagedNow();
    // The process dies as it would have without this handler: the previous
    // action (the default, or a sanitizer's report) takes over. A fault comes
    // again when the faulting instruction runs again; a signal that was sent
    // (kill, abort()) is sent again, and arrives once this handler returns.
    for (std::size_t i = 0; i < fatalSignalCount; ++i)
        if (fatalSignals[i] == signal)
            sigaction(signal, &previousActions[i], nullptr);
    if (info->si_code <= 0)
        raise(signal);
}

void installCrashHandlers()
{
    struct sigaction action = {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < fatalSignalCount; ++i)
        sigaction(fatalSignals[i], &action, &previousActions[i]);
}

#endif
} // namespace

CruiseBlockGuard::CruiseBlockGuard()
{
    engagedByte = static_cast<volatile quint8 *>(sharedView) + offsetof(SharedCruiseBlock, engaged);
    installCrashHandlers();
}

CruiseBlockGuard::~CruiseBlockGuard()
{
    // Through the state, so that it says the same as the block. The handlers
    // stay: a crash during the rest of tear-down finds the block off already.
    QMutexLocker lock(&cruiseMutex);
    cruiseState.engaged = 0;
    mirrorCruiseState();
}

void CruiseBlockGuard::clearEngagedNow()
{
    if (volatile quint8 *engaged = engagedByte.load())
        *engaged = 0;
}
