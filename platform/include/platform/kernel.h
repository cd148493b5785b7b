#pragma once

// Kernel objects: handles, events, mutexes, semaphores, threads, one wait
// engine, critical sections, interlocked operations, Sleep and the clocks.
// Handles refer to reference-counted objects in a process-wide table; named
// objects are shared by the processes of one user. See platform/kernel/README.md
// for where the emulation differs from the real platform (thread termination
// and suspension are cooperative).

#include <platform/errors.h>
#include <platform/types.h>

// --- Handles ----------------------------------------------------------------
#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

// Access rights are accepted and not enforced: every handle has full access.
#define SYNCHRONIZE 0x00100000L
#define STANDARD_RIGHTS_REQUIRED 0x000F0000L
#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define MUTEX_MODIFY_STATE 0x0001
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | MUTEX_MODIFY_STATE)
#define SEMAPHORE_MODIFY_STATE 0x0002
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define THREAD_TERMINATE 0x0001
#define THREAD_SUSPEND_RESUME 0x0002
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFF)

// Drops one handle; the object lives while any other handle or user holds it.
VXAPI BOOL CloseHandle(HANDLE hObject);
// Only the current process is supported as source and target.
VXAPI BOOL DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                           LPHANDLE lpTargetHandle, DWORD dwDesiredAccess, BOOL bInheritHandle,
                           DWORD dwOptions);

// Pseudo-handles: valid only in the calling process (and thread), never closed.
VXAPI HANDLE GetCurrentProcess();
VXAPI HANDLE GetCurrentThread();
VXAPI DWORD GetCurrentProcessId();
VXAPI DWORD GetCurrentThreadId();

// --- Waits ------------------------------------------------------------------
#define MAXIMUM_WAIT_OBJECTS 64
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_FAILED 0xFFFFFFFFu
// WAIT_TIMEOUT (258) is in platform/errors.h.

VXAPI DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
VXAPI DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                   DWORD dwMilliseconds);

// --- Events, mutexes, semaphores -------------------------------------------
// A name makes the object shared by every process of the user; a second
// creator gets the existing object and ERROR_ALREADY_EXISTS. Security
// attributes and inheritance are ignored.
VXAPI HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                          LPCSTR lpName);
VXAPI HANDLE OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
VXAPI BOOL SetEvent(HANDLE hEvent);
VXAPI BOOL ResetEvent(HANDLE hEvent);

VXAPI HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
VXAPI HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
VXAPI BOOL ReleaseMutex(HANDLE hMutex);

VXAPI HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes, LONG lInitialCount,
                              LONG lMaximumCount, LPCSTR lpName);
VXAPI HANDLE OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
VXAPI BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

// --- Threads ----------------------------------------------------------------
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000
#define STILL_ACTIVE 259
#define MAXIMUM_SUSPEND_COUNT 127

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

using LPTHREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID lpThreadParameter);

VXAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                          LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter, DWORD dwCreationFlags,
                          LPDWORD lpThreadId);
// The C runtime's thread start: the thread handle as an integer, 0 on failure
// (errno and the last error set).
VXAPI uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned(__stdcall* start_address)(void*),
                               void* arglist, unsigned initflag, unsigned* thrdaddr);

// Suspension is cooperative: a suspended thread stops at its next wait or
// Sleep; a thread created suspended does not start until resumed. Both return
// the previous suspend count, or (DWORD)-1 on failure.
VXAPI DWORD SuspendThread(HANDLE hThread);
VXAPI DWORD ResumeThread(HANDLE hThread);

// Cooperative: marks the thread, whose blocking calls of the platform layer
// fail from then on so that it unwinds; its handle is signalled at its real
// end, with dwExitCode. Returns at once.
VXAPI BOOL TerminateThread(HANDLE hThread, DWORD dwExitCode);
VXAPI BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
// Our own extension: waits without limit for the thread's real end, even when
// the calling thread is itself terminated, so that the caller may then free
// what the thread used. FALSE with ERROR_INVALID_HANDLE for a handle that is
// not a thread, ERROR_INVALID_PARAMETER for the calling thread.
VXAPI BOOL VxWaitForThreadEnd(HANDLE hThread);
VXAPI DWORD GetThreadId(HANDLE hThread);

// The priority is remembered and reported, not applied.
VXAPI BOOL SetThreadPriority(HANDLE hThread, int nPriority);
VXAPI int GetThreadPriority(HANDLE hThread);

// Returns early when the calling thread is terminated. Sleep(0) yields.
VXAPI void Sleep(DWORD dwMilliseconds);

// --- Structured exceptions -----------------------------------------------------
// Only the types that exception filters are declared with: access violations
// and other hardware faults are not caught per thread here, they end the
// process.
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_MAXIMUM_PARAMETERS 15

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    PVOID ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
};
using PEXCEPTION_RECORD = EXCEPTION_RECORD*;
struct CONTEXT;
using PCONTEXT = CONTEXT*;
struct EXCEPTION_POINTERS {
    PEXCEPTION_RECORD ExceptionRecord;
    PCONTEXT ContextRecord;
};
using PEXCEPTION_POINTERS = EXCEPTION_POINTERS*;
using LPEXCEPTION_POINTERS = EXCEPTION_POINTERS*;

// --- Critical sections ---------------------------------------------------------
// Recursive for the owning thread. A plain struct, usable as a member or a
// static: a process-wide lock is a static one that InitializeCriticalSection
// readies during static initialisation (its owner's constructor). It must not
// be copied once initialised. The storage holds the system's mutex, which
// stays out of this header; it has room for it on the systems we build for.
struct CRITICAL_SECTION {
    alignas(8) unsigned char Opaque[48];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

VXAPI void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
VXAPI void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
VXAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
VXAPI void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
VXAPI void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// --- Interlocked operations -----------------------------------------------------
// Full barriers, as on the real platform. Each returns the new value
// (Increment, Decrement) or the previous one (Exchange, CompareExchange,
// ExchangeAdd).
inline LONG InterlockedIncrement(LONG volatile* lpAddend) {
    return __atomic_add_fetch(lpAddend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* lpAddend) {
    return __atomic_sub_fetch(lpAddend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
    return __atomic_exchange_n(Target, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
    return __atomic_fetch_add(Addend, Value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comparand) {
    __atomic_compare_exchange_n(Destination, &Comparand, Exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return Comparand;
}

// --- Global memory ------------------------------------------------------------------
// Memory blocks named by a handle, as clipboard data, storage media and
// per-connection option texts travel. A fixed block's handle is its address;
// a moveable one's is a handle of its own, turned into the address by
// GlobalLock and counted by GlobalUnlock. A moveable block of 0 bytes is a
// discarded one: it has a handle but no memory, and GlobalLock gives NULL.
// Blocks move only through GlobalReAlloc; "moveable" only changes what the
// handle is. Every
// call checks its handle (ERROR_INVALID_HANDLE for one it did not give).
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)

// NULL with ERROR_INVALID_PARAMETER for flags other than the above, or with
// ERROR_NOT_ENOUGH_MEMORY.
VXAPI HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
// The block's address (a fixed block's is its handle); a moveable block's
// lock count goes up.
VXAPI LPVOID GlobalLock(HGLOBAL hMem);
// TRUE while a moveable block stays locked; FALSE with last error NO_ERROR
// when its count reaches 0, ERROR_NOT_LOCKED when it was not locked. A fixed
// block is never locked: FALSE with NO_ERROR.
VXAPI BOOL GlobalUnlock(HGLOBAL hMem);
// A new size, the contents kept up to the smaller size (GMEM_ZEROINIT zeroes
// the rest). A moveable block keeps its handle (a discarded one gets memory
// again); a fixed block's handle is its address, so it gets a new one. NULL
// with the last error when it fails, the old block then unchanged.
VXAPI HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
// NULL when freed; the handle itself when it is not one of ours.
VXAPI HGLOBAL GlobalFree(HGLOBAL hMem);
// The size asked for at allocation; 0 with ERROR_INVALID_HANDLE for an
// unknown handle (and 0 for a discarded block).
VXAPI SIZE_T GlobalSize(HGLOBAL hMem);

// Local memory is global memory here, as on the real system's flat memory:
// LocalAlloc takes LMEM_FIXED and LMEM_ZEROINIT only (the handle is the
// block's address, so a pointer into a block given out is freed by passing
// it), LocalFree frees such blocks: NULL when freed, the handle when it is
// not one of ours.
using HLOCAL = void*;
#define LMEM_FIXED GMEM_FIXED
#define LMEM_ZEROINIT GMEM_ZEROINIT
#define LPTR GPTR
VXAPI HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
VXAPI HLOCAL LocalFree(HLOCAL hMem);

// --- Calendar time ------------------------------------------------------------------
// FILETIME counts 100-nanosecond intervals since 1601-01-01 UTC; SYSTEMTIME
// is the same instant in calendar fields (UTC here: there are no time zones).
VXAPI void GetSystemTime(LPSYSTEMTIME lpSystemTime);
VXAPI void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// FALSE with ERROR_INVALID_PARAMETER for a field out of range (year 1601 to
// 30827, a day the month lacks); wDayOfWeek is not read.
VXAPI BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
// Fills every field, the day of the week too; FALSE with
// ERROR_INVALID_PARAMETER for a time beyond 0x7FFFFFFFFFFFFFFF.
VXAPI BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
VXAPI LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// --- Clocks -----------------------------------------------------------------------
// Milliseconds of a monotonic clock; GetTickCount wraps after 49.7 days.
VXAPI DWORD GetTickCount();
VXAPI ULONGLONG GetTickCount64();
// A monotonic counter at 10 MHz.
VXAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
VXAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
