/*
 * Checks that a scope lock enters its critical section when it is made and leaves it when its
 * block ends, whether by the normal path or by an exception. Whether the section is free can only
 * be seen from a second thread, because the owner may enter again at will. The first test
 * therefore probes with a short-lived thread, and the second keeps a thread waiting on the lock
 * and looks at what it read once inside.
 */
#include "runtime/ScopedLock.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr DWORD kLongWait = 20000;

// Whether another thread can enter the section right now.
bool OtherThreadCanEnter(CRITICAL_SECTION* pSection) {
    // The try has to run on a new thread: on the calling thread it would succeed even with the
    // section held.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID pv) -> DWORD {
            auto* section = static_cast<CRITICAL_SECTION*>(pv);
            if (!TryEnterCriticalSection(section))
                return 0;
            LeaveCriticalSection(section);
            return 1;
        },
        pSection, 0, nullptr);
    WaitForSingleObject(thread, kLongWait);
    // Neither of the thread's own answers, so a failed query isn't taken for a yes. A thread still
    // running after the wait reports STILL_ACTIVE, which also gives false.
    DWORD dwEntered = 2;
    GetExitCodeThread(thread, &dwEntered);
    CloseHandle(thread);
    return dwEntered == 1;
}

TEST(ScopedLock, HoldsARawSectionForItsScopeAndThroughExceptions) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    {
        CScopedLock outer(&section);
        {
            CScopedLock inner(&section); // recursive for the owner
        }
        // The inner lock has left once, but the section counts entries, so the outer lock still
        // keeps other threads out.
        EXPECT_FALSE(OtherThreadCanEnter(&section));
    }
    EXPECT_TRUE(OtherThreadCanEnter(&section));

    EXPECT_THROW(
        {
            CScopedLock lock(&section);
            throw std::runtime_error("unwinds");
        },
        std::runtime_error);
    EXPECT_TRUE(OtherThreadCanEnter(&section));
    DeleteCriticalSection(&section);
}

TEST(ScopedLock, HoldsACritSec) {
    // A CCritSec is a critical section with its owner's life: test it through
    // a second lock taken from another thread while this one holds it.
    struct CShared {
        CCritSec m_cs;
        int m_nValue = 0;
    } shared;
    // Declared outside the block so that it can be waited for after both locks have gone.
    HANDLE thread;
    {
        CScopedLock lock(shared.m_cs);
        CScopedLock again(shared.m_cs);
        thread = CreateThread(
            nullptr, 0,
            [](LPVOID pv) -> DWORD {
                auto* p = static_cast<CShared*>(pv);
                CScopedLock lock(p->m_cs);
                // Read under the lock: 7 means the thread got in after the write below, 0 that it
                // got in too early.
                return static_cast<DWORD>(p->m_nValue);
            },
            &shared, 0, nullptr);
        // The timeout is the expected result here: the thread can't finish while this one holds
        // the section.
        EXPECT_EQ(WaitForSingleObject(thread, 50), static_cast<DWORD>(WAIT_TIMEOUT));
        shared.m_nValue = 7;
    }
    ASSERT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
    DWORD dwSeen = 0;
    GetExitCodeThread(thread, &dwSeen);
    EXPECT_EQ(dwSeen, 7u) << "the other thread entered only after both locks went";
    CloseHandle(thread);
}

} // namespace
