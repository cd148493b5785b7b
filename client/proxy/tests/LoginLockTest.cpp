// The process-wide login lock: taken again by its holder, waited for by the
// others until its last release, and a waiter gives way to its bound, its
// stop event and its thread's termination without taking it.

#include "client/proxy/LoginLock.h"
#include "comm/EPLogin.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>

namespace {

constexpr auto kBound = static_cast<DWORD>(vxtest::kPatience.count());

// A platform thread that takes the lock (and lets it go at once) and keeps
// what Acquire answered.
class Taker {
public:
    Taker(HANDLE hStopEvent, DWORD dwTimeout) : m_hStopEvent(hStopEvent), m_dwTimeout(dwTimeout) {
        m_hThread = CreateThread(nullptr, 0, &Taker::Run, this, 0, &m_dwThreadId);
    }
    ~Taker() {
        WaitForSingleObject(m_hThread, kBound);
        CloseHandle(m_hThread);
    }

    HANDLE Thread() const { return m_hThread; }
    DWORD ThreadId() const { return m_dwThreadId; }
    bool Ended() const { return WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0; }
    HRESULT Result() {
        EXPECT_EQ(WaitForSingleObject(m_hThread, kBound), WAIT_OBJECT_0);
        return m_hr;
    }

private:
    static DWORD WINAPI Run(LPVOID self) {
        auto& taker = *static_cast<Taker*>(self);
        CLoginLockHold hold(taker.m_hStopEvent, taker.m_dwTimeout);
        taker.m_hr = hold.Result();
        return 0;
    }

    HANDLE m_hStopEvent;
    DWORD m_dwTimeout;
    std::atomic<HRESULT> m_hr{E_PENDING};
    DWORD m_dwThreadId = 0;
    HANDLE m_hThread = nullptr;
};

TEST(LoginLock, AHolderTakesItAgainAndOthersWaitForItsLastRelease) {
    CLoginLock& lock = CLoginLock::Instance();
    ASSERT_EQ(lock.Acquire(nullptr, kBound), S_OK);
    ASSERT_EQ(lock.Acquire(nullptr, 0), S_OK);

    Taker other(nullptr, kBound);
    ASSERT_TRUE(vxtest::WaitUntilBlocked(other.ThreadId()));
    lock.Release();
    // Still held once: the other thread goes on waiting, over several of its looks.
    EXPECT_FALSE(vxtest::Eventually([&] { return other.Ended(); }, std::chrono::milliseconds(100)));
    lock.Release();
    EXPECT_EQ(other.Result(), S_OK);
}

struct GiveWay {
    const char* name;
    DWORD dwTimeout;
    // Makes the waiting taker give way; nothing for the bound.
    std::function<void(Taker&, HANDLE hStopEvent)> make;
    std::function<void(HRESULT)> check;
};

void PrintTo(const GiveWay& c, std::ostream* out) {
    *out << c.name;
}

class LoginLockWaiter : public testing::TestWithParam<GiveWay> {};

TEST_P(LoginLockWaiter, GivesWayWithoutTakingIt) {
    CLoginLock& lock = CLoginLock::Instance();
    ASSERT_EQ(lock.Acquire(nullptr, kBound), S_OK);
    HANDLE hStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        Taker waiter(hStop, GetParam().dwTimeout);
        GetParam().make(waiter, hStop);
        GetParam().check(waiter.Result());
    }
    // It was still ours all along, and is free for the next once released.
    lock.Release();
    Taker next(nullptr, 0);
    EXPECT_EQ(next.Result(), S_OK);
    CloseHandle(hStop);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginLockWaiter,
    testing::Values(GiveWay{"Bound", 50, [](Taker&, HANDLE) {},
                            [](HRESULT hr) { EXPECT_EQ(hr, VP_E_LOGIN_LOCK_TIMEOUT); }},
                    GiveWay{"StopEvent", kBound,
                            [](Taker& waiter, HANDLE hStop) {
                                EXPECT_TRUE(vxtest::WaitUntilBlocked(waiter.ThreadId()));
                                SetEvent(hStop);
                            },
                            [](HRESULT hr) { EXPECT_EQ(hr, VP_E_LOGIN_CANCELLED); }},
                    GiveWay{"Termination", kBound,
                            [](Taker& waiter, HANDLE) {
                                EXPECT_TRUE(vxtest::WaitUntilBlocked(waiter.ThreadId()));
                                EXPECT_TRUE(TerminateThread(waiter.Thread(), 0));
                            },
                            // The failure of the terminated thread's next wait.
                            [](HRESULT hr) { EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_OPERATION_ABORTED)); }}),
    [](const testing::TestParamInfo<GiveWay>& info) { return std::string(info.param.name); });

TEST(LoginLock, AReleaseByAThreadThatDoesNotHoldItChangesNothing) {
    CLoginLock& lock = CLoginLock::Instance();
    ASSERT_EQ(lock.Acquire(nullptr, kBound), S_OK);
    HANDLE hThread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            CLoginLock::Instance().Release();
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(hThread, kBound), WAIT_OBJECT_0);
    CloseHandle(hThread);
    Taker other(nullptr, 50);
    EXPECT_EQ(other.Result(), VP_E_LOGIN_LOCK_TIMEOUT);
    lock.Release();
}

} // namespace
