// Critical sections, interlocked operations and clocks.

#include "kernel/tests/start_thread.h"

#include <gtest/gtest.h>

namespace {

using kerneltest::ExitCodeOf;
using kerneltest::kLongWait;
using kerneltest::StartThread;

// Ties the section's life to a C++ object, so that it is ready before its first use and deleted on
// every normal way out of a test.
struct Guarded {
    CRITICAL_SECTION section;
    Guarded() { InitializeCriticalSection(&section); }
    ~Guarded() { DeleteCriticalSection(&section); }
};

// A process-wide lock, readied during static initialisation as the system's are.
Guarded s_processWide;

// 1 when another thread could enter the section, else 0.
DWORD OtherCanEnter(CRITICAL_SECTION& section) {
    // A second thread has to try, because the section would let its owner in again. After a
    // success it leaves at once, so the probe changes nothing for the caller.
    HANDLE other = StartThread([&]() -> DWORD {
        if (!TryEnterCriticalSection(&section))
            return 0;
        LeaveCriticalSection(&section);
        return 1;
    });
    WaitForSingleObject(other, kLongWait);
    const DWORD code = ExitCodeOf(other);
    CloseHandle(other);
    return code;
}

TEST(CriticalSection, IsRecursiveForItsOwnerAndExcludesOthers) {
    Guarded local;
    for (CRITICAL_SECTION* section : {&local.section, &s_processWide.section}) {
        EnterCriticalSection(section);
        // The second entry by the same thread: two leaves are owed before another thread gets in.
        EXPECT_TRUE(TryEnterCriticalSection(section));
        EXPECT_EQ(OtherCanEnter(*section), 0u);
        LeaveCriticalSection(section);
        EXPECT_EQ(OtherCanEnter(*section), 0u) << "entered twice, left once";
        LeaveCriticalSection(section);
        EXPECT_EQ(OtherCanEnter(*section), 1u);
    }
}

TEST(CriticalSection, SerialisesThreads) {
    Guarded g;
    // plain is protected by the section alone; if two threads got in together, updates would be
    // lost and the sum would fall short of 4 * 20000 = 80000. atomic is raised outside the section
    // and must reach the same sum without it.
    LONG plain = 0;
    LONG volatile atomic = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    HANDLE threads[kThreads];
    for (HANDLE& thread : threads) {
        thread = StartThread([&] {
            for (int i = 0; i < kRounds; ++i) {
                EnterCriticalSection(&g.section);
                plain = plain + 1;
                LeaveCriticalSection(&g.section);
                InterlockedIncrement(&atomic);
            }
            return 0u;
        });
    }
    // The threads work on this test's locals, so the sums are read only after all of them have
    // ended.
    ASSERT_EQ(WaitForMultipleObjects(kThreads, threads, TRUE, kLongWait * 3), WAIT_OBJECT_0);
    EXPECT_EQ(plain, kThreads * kRounds);
    EXPECT_EQ(atomic, kThreads * kRounds);
    for (HANDLE thread : threads)
        CloseHandle(thread);
}

TEST(Interlocked, ReturnNewOrPreviousValues) {
    LONG volatile value = 5;
    EXPECT_EQ(InterlockedIncrement(&value), 6);
    EXPECT_EQ(InterlockedDecrement(&value), 5);
    EXPECT_EQ(InterlockedExchange(&value, 9), 5);
    // Exchange and add return the previous value, unlike increment and decrement: adding 3 to 9
    // returns 9 and leaves 12.
    EXPECT_EQ(InterlockedExchangeAdd(&value, 3), 9);
    EXPECT_EQ(value, 12);
    // The new value comes before the expected one: 12 is not 7, so 1 is not stored.
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 7), 12) << "no match: unchanged";
    EXPECT_EQ(value, 12);
    EXPECT_EQ(InterlockedCompareExchange(&value, 1, 12), 12);
    EXPECT_EQ(value, 1);
}

TEST(Clocks, MoveForwardAtTheirStatedRates) {
    LARGE_INTEGER frequency;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // At 100 ns a count, the 30 ms sleep below is 300,000 counts; the check on the counter allows
    // one fewer.
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    LARGE_INTEGER before;
    LARGE_INTEGER after;
    QueryPerformanceCounter(&before);
    const ULONGLONG ticks = GetTickCount64();
    Sleep(30);
    QueryPerformanceCounter(&after);
    EXPECT_GE(GetTickCount64() - ticks, 30u);
    EXPECT_GE(after.QuadPart - before.QuadPart, 30 * frequency.QuadPart / 1000 - 1);
    const DWORD low = GetTickCount();
    // Subtracted in 32 bits, so the difference stays small even if the low half wraps between the
    // two readings.
    EXPECT_LE(static_cast<DWORD>(GetTickCount64()) - low, 1000u) << "the low 32 bits of the same clock";
}

} // namespace
