// The wait engine: which object a wait takes, how many waiters an event
// releases, time-outs and failures, and objects of other areas.

#include "kernel/event.h"
#include "kernel/kernel_lock.h"
#include "kernel/tests/start_thread.h"
#include "kernel/wait_engine.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <tuple>
#include <vector>

namespace {

using kerneltest::ExitCodeOf;
using kerneltest::kLongWait;
using kerneltest::StartThread;

// Handles that close themselves.
struct Handles {
    std::vector<HANDLE> list;
    ~Handles() {
        for (HANDLE handle : list)
            CloseHandle(handle);
    }
    HANDLE Add(HANDLE handle) {
        list.push_back(handle);
        return handle;
    }
    HANDLE Event(bool manualReset, bool initialState) {
        return Add(CreateEventA(nullptr, manualReset, initialState, nullptr));
    }
};

// Waits (boundedly) until counter reaches value.
bool Reaches(const std::atomic<int>& counter, int value) {
    return vxtest::Eventually([&] { return counter.load() >= value; });
}

TEST(Wait, LowestSignalledIndexWinsAndOnlyItIsTaken) {
    Handles h;
    HANDLE events[4] = {h.Event(false, false), h.Event(false, true), h.Event(false, true),
                        h.Event(true, true)};
    EXPECT_EQ(WaitForMultipleObjects(4, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Index 1 was consumed, 2 (auto) and 3 (manual) were not.
    EXPECT_EQ(WaitForMultipleObjects(4, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(4, events, FALSE, 0), WAIT_OBJECT_0 + 3);
    EXPECT_EQ(WaitForMultipleObjects(4, events, FALSE, 0), WAIT_OBJECT_0 + 3);
    ResetEvent(events[3]);
    EXPECT_EQ(WaitForMultipleObjects(4, events, FALSE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(Wait, SixtyFourHandlesAreAllowedAndSixtyFiveAreNot) {
    Handles h;
    std::vector<HANDLE> events;
    for (int i = 0; i < MAXIMUM_WAIT_OBJECTS + 1; ++i)
        events.push_back(h.Event(false, false));
    SetEvent(events[63]);
    EXPECT_EQ(WaitForMultipleObjects(64, events.data(), FALSE, 0), WAIT_OBJECT_0 + 63);

    for (DWORD count : {0u, 65u}) {
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(count, events.data(), FALSE, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

TEST(Wait, AutoResetEventReleasesExactlyOneWaiterPerSet) {
    Handles h;
    HANDLE event = h.Event(false, false);
    std::atomic<int> woken{0};
    constexpr int kWaiters = 4;
    std::atomic<bool> returned[kWaiters] = {};
    DWORD ids[kWaiters] = {};
    std::vector<HANDLE> threads;
    for (int i = 0; i < kWaiters; ++i) {
        threads.push_back(h.Add(StartThread(
            [&, i] {
                const DWORD result = WaitForSingleObject(event, kLongWait);
                returned[i] = true;
                ++woken;
                return result;
            },
            0, &ids[i])));
    }
    // Every waiter that has not returned is back in its wait (or never left
    // it) before the count is read, so a second one released by a set shows.
    const auto waitersBlocked = [&] {
        for (int i = 0; i < kWaiters; ++i)
            if (!returned[i] && !vxtest::WaitUntilBlocked(ids[i]))
                return false;
        return true;
    };
    ASSERT_TRUE(waitersBlocked());
    for (int set = 1; set <= kWaiters; ++set) {
        ASSERT_TRUE(SetEvent(event));
        ASSERT_TRUE(Reaches(woken, set));
        EXPECT_TRUE(waitersBlocked());
        EXPECT_EQ(woken.load(), set) << "one SetEvent released more than one waiter";
    }
    for (HANDLE thread : threads) {
        ASSERT_EQ(WaitForSingleObject(thread, kLongWait), WAIT_OBJECT_0);
        EXPECT_EQ(ExitCodeOf(thread), WAIT_OBJECT_0);
    }
}

TEST(Wait, ManualResetEventReleasesEveryWaiter) {
    Handles h;
    HANDLE event = h.Event(true, false);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(h.Add(StartThread([&] { return WaitForSingleObject(event, kLongWait); })));
    ASSERT_TRUE(SetEvent(event));
    ASSERT_EQ(WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, kLongWait),
              WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        EXPECT_EQ(ExitCodeOf(thread), WAIT_OBJECT_0);
    }
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "a manual-reset event stays set";
}

TEST(Wait, AutoResetEventStaysSetUntilSomeoneWaits) {
    Handles h;
    HANDLE event = h.Event(false, false);
    SetEvent(event);
    SetEvent(event); // sets do not count up
    Sleep(10);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

// A cancel event that each waiter sets again after taking it, so that every
// other waiter sees it too.
TEST(Wait, EventSetAgainByItsWaitersReachesThemAll) {
    Handles h;
    HANDLE cancel = h.Event(false, false);
    std::vector<HANDLE> threads;
    for (int i = 0; i < 3; ++i) {
        threads.push_back(h.Add(StartThread([&] {
            const DWORD result = WaitForSingleObject(cancel, kLongWait);
            SetEvent(cancel);
            return result;
        })));
    }
    SetEvent(cancel);
    ASSERT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, kLongWait), WAIT_OBJECT_0);
    for (HANDLE thread : threads) {
        EXPECT_EQ(ExitCodeOf(thread), WAIT_OBJECT_0);
    }
}

TEST(Wait, TimeOutIsToldFromFailure) {
    Handles h;
    HANDLE event = h.Event(false, false);
    SetLastError(1234);
    EXPECT_EQ(WaitForSingleObject(event, 30), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(GetLastError(), 1234u) << "a time-out leaves the last error alone";

    HANDLE mixed[2] = {event, reinterpret_cast<HANDLE>(0x4444)};
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 30), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForMultipleObjects(2, nullptr, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Wait, WaitAllTakesEverythingAtOnce) {
    Handles h;
    HANDLE objects[3] = {h.Event(false, true), h.Event(false, false),
                         h.Add(CreateSemaphoreA(nullptr, 2, 2, nullptr))};
    EXPECT_EQ(WaitForMultipleObjects(3, objects, TRUE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // Nothing was taken by the failed attempt.
    EXPECT_EQ(WaitForSingleObject(objects[0], 0), WAIT_OBJECT_0);
    SetEvent(objects[0]);

    DWORD waiterId = 0;
    HANDLE waiter =
        h.Add(StartThread([&] { return WaitForMultipleObjects(3, objects, TRUE, kLongWait); }, 0, &waiterId));
    ASSERT_TRUE(vxtest::WaitUntilBlocked(waiterId));
    SetEvent(objects[1]);
    ASSERT_EQ(WaitForSingleObject(waiter, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(waiter), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(objects[0], 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(objects[1], 0), static_cast<DWORD>(WAIT_TIMEOUT));
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(objects[2], 1, &previous));
    EXPECT_EQ(previous, 1);
}

// A mutex's release and an auto-reset event's set wake only the first waiter
// that could take the object; a first waiter that does not take it must hand
// the wake on, or the next one would sleep while the object is free.
enum class OneTaker { Mutex, AutoResetEvent };
enum class FirstWaiter { EndedByAnotherObject, WaitsForAllAndLacksOne };

class WakeHandedOn : public testing::TestWithParam<std::tuple<OneTaker, FirstWaiter>> {};

TEST_P(WakeHandedOn, ToTheNextWaiterWhenTheFirstDoesNotTakeTheObject) {
    // Not a structured binding: the lambdas below capture them, which clang
    // refuses for bindings.
    const OneTaker kind = std::get<0>(GetParam());
    const FirstWaiter first = std::get<1>(GetParam());
    Handles h;
    const bool isMutex = kind == OneTaker::Mutex;
    // Held by this thread, or not set.
    HANDLE object = isMutex ? h.Add(CreateMutexA(nullptr, TRUE, nullptr)) : h.Event(false, false);
    HANDLE other = h.Event(true, false);
    const auto giveUp = [&] { return isMutex ? ReleaseMutex(object) : SetEvent(object); };

    DWORD firstId = 0, nextId = 0;
    HANDLE firstWaiter = h.Add(StartThread(
        [&] {
            if (first == FirstWaiter::EndedByAnotherObject) {
                HANDLE handles[] = {other, object};
                return WaitForMultipleObjects(2, handles, FALSE, kLongWait);
            }
            HANDLE handles[] = {object, other};
            return WaitForMultipleObjects(2, handles, TRUE, kLongWait);
        },
        0, &firstId));
    ASSERT_TRUE(vxtest::WaitUntilBlocked(firstId));
    HANDLE nextWaiter =
        h.Add(StartThread([&] { return WaitForSingleObject(object, kLongWait); }, 0, &nextId));
    ASSERT_TRUE(vxtest::WaitUntilBlocked(nextId));

    if (first == FirstWaiter::EndedByAnotherObject) {
        ASSERT_TRUE(SetEvent(other));
    }
    ASSERT_TRUE(giveUp());
    // Well before the waiters' own bound.
    ASSERT_EQ(WaitForSingleObject(nextWaiter, kLongWait / 4), WAIT_OBJECT_0) << "the next waiter slept on";
    EXPECT_EQ(ExitCodeOf(nextWaiter), WAIT_OBJECT_0);

    if (first == FirstWaiter::WaitsForAllAndLacksOne) {
        // The next waiter has ended: a mutex it took is abandoned and free.
        if (!isMutex) {
            ASSERT_TRUE(SetEvent(object));
        }
        ASSERT_TRUE(SetEvent(other));
    }
    ASSERT_EQ(WaitForSingleObject(firstWaiter, kLongWait), WAIT_OBJECT_0);
    const DWORD firstResult = ExitCodeOf(firstWaiter);
    const DWORD expected =
        first == FirstWaiter::WaitsForAllAndLacksOne && isMutex ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
    EXPECT_EQ(firstResult, expected);
}

INSTANTIATE_TEST_SUITE_P(Wait, WakeHandedOn,
                         testing::Combine(testing::Values(OneTaker::Mutex, OneTaker::AutoResetEvent),
                                          testing::Values(FirstWaiter::EndedByAnotherObject,
                                                          FirstWaiter::WaitsForAllAndLacksOne)));

TEST(Wait, WaitAllRefusesTheSameObjectTwice) {
    Handles h;
    HANDLE event = h.Event(true, true);
    HANDLE twice[2] = {event, event};
    EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
}

// What another area adds to the engine: an object with its own state under the
// kernel lock, here a counter of pending items like a message queue.
class PendingItems : public platform::Waitable {
public:
    void Post() {
        platform::KernelLock lock(platform::KernelMutex());
        ++m_pending;
        WakeWaiters();
    }
    bool IsSignalled(const platform::Thread&) override { return m_pending > 0; }
    bool Acquire(platform::Thread&) override {
        --m_pending;
        return false;
    }

private:
    int m_pending = 0;
};

TEST(Wait, OtherAreasAddTheirOwnObjects) {
    Handles h;
    HANDLE stop = h.Event(true, false);
    auto queue = std::make_shared<PendingItems>();
    auto flag = platform::Event::Create(false, false);
    queue->Post();
    queue->Post();
    flag->Set();
    SetEvent(stop);

    // Everything is signalled before the wait: the lowest index wins each time,
    // so the two items and the flag come before the stop handle.
    HANDLE waiter = h.Add(StartThread([&] {
        std::vector<platform::WaitableRef> objects{queue, flag};
        if (!platform::ReferenceWaitables(&stop, 1, objects))
            return 99u;
        DWORD seen = 0;
        for (;;) {
            const DWORD result = platform::WaitForObjects(objects, false, kLongWait);
            if (result == WAIT_OBJECT_0 + 2)
                return seen;
            if (result > WAIT_OBJECT_0 + 1)
                return 100u + result;
            seen = seen * 10 + result + 1;
        }
    }));
    ASSERT_EQ(WaitForSingleObject(waiter, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(waiter), 112u) << "queue, queue, flag, then stop";

    // A post wakes a waiter that is already blocked.
    DWORD blockedId = 0;
    HANDLE blocked = h.Add(StartThread(
        [&] {
            std::vector<platform::WaitableRef> objects{queue};
            return platform::WaitForObjects(objects, false, kLongWait);
        },
        0, &blockedId));
    ASSERT_TRUE(vxtest::WaitUntilBlocked(blockedId));
    queue->Post();
    ASSERT_EQ(WaitForSingleObject(blocked, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(blocked), WAIT_OBJECT_0);
}

} // namespace
