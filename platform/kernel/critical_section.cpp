// Critical sections are recursive POSIX mutexes, built in the storage that
// CRITICAL_SECTION reserves for them.

#include <platform/kernel.h>

#include <new>
#include <pthread.h>

static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Opaque),
              "CRITICAL_SECTION has no room for the system's mutex");
static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION),
              "CRITICAL_SECTION is not aligned for the system's mutex");

namespace {

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION lpCriticalSection) {
    // This holds only between InitializeCriticalSection and DeleteCriticalSection, while a mutex
    // lives in the storage. std::launder is needed because the pointer comes from the raw bytes,
    // not from the placement new.
    return std::launder(reinterpret_cast<pthread_mutex_t*>(lpCriticalSection->Opaque));
}

} // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // With the recursive type, a thread that already owns the section can enter it again instead
    // of blocking on itself.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (lpCriticalSection->Opaque) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_lock(MutexOf(lpCriticalSection));
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // This also succeeds, and adds a level, when the calling thread already owns the section.
    return pthread_mutex_trylock(MutexOf(lpCriticalSection)) == 0;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // Each successful enter or try needs its own leave; other threads get in only after the last
    // one.
    pthread_mutex_unlock(MutexOf(lpCriticalSection));
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // No thread may still own the section: destroying a locked mutex is undefined behaviour.
    pthread_mutex_destroy(MutexOf(lpCriticalSection));
}
