// CWorkerThread and CRunnable: start, suspension, waits, the stop sequence,
// termination and exceptions that escape Run.

#include "runtime/WorkerThread.h"
#include "runtime/WinEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

constexpr DWORD kLongWait = 20000;

DWORD ExitCodeOf(const CWorkerThread& thread) {
    DWORD dwCode = 0xDEAD;
    EXPECT_TRUE(GetExitCodeThread(thread.GetHandle(), &dwCode));
    return dwCode;
}

// Runs until its stop event is set, the way the system's components do.
class CStoppable : public CRunnable {
public:
    CWinEvent m_evStop{TRUE, FALSE};
    std::atomic<bool> m_bKnewItsThread{false};
    std::atomic<int> m_nRuns{0};

    DWORD Run() override {
        ++m_nRuns;
        m_bKnewItsThread = GetThreadHandle() != NULL && IsCurrentThread() &&
                           ::GetThreadId(GetThreadHandle()) == GetCurrentThreadId();
        return WaitForSingleObject(m_evStop.GetHandle(), INFINITE) == WAIT_OBJECT_0 ? 10 : 20;
    }
};

TEST(WorkerThread, DefaultHasNoThread) {
    CWorkerThread thread;
    EXPECT_EQ(thread.GetHandle(), nullptr);
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_EQ(thread.GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(thread.IsCurrentThread());
}

TEST(WorkerThread, RunnableKnowsItsThreadBeforeItRuns) {
    CStoppable runnable;
    CWorkerThread thread(&runnable);
    EXPECT_EQ(thread.GetLastError(), 0u);
    EXPECT_EQ(runnable.GetThreadHandle(), thread.GetHandle());
    EXPECT_EQ(runnable.GetThreadId(), thread.GetThreadId());
    EXPECT_FALSE(thread.IsCurrentThread());
    EXPECT_FALSE(runnable.IsCurrentThread());

    EXPECT_EQ(thread.Wait(0), static_cast<DWORD>(WAIT_TIMEOUT)) << "running";
    ASSERT_EQ(runnable.m_evStop.Set(), S_OK);
    ASSERT_EQ(thread.Wait(kLongWait), 0u);
    EXPECT_EQ(thread.Wait(0), 0u) << "ended: at once";
    EXPECT_TRUE(runnable.m_bKnewItsThread);
    EXPECT_EQ(ExitCodeOf(thread), 10u);
}

TEST(WorkerThread, SuspendedStartWaitsForResume) {
    CStoppable runnable;
    CWorkerThread thread;
    ASSERT_EQ(thread.Create(&runnable, CREATE_SUSPENDED), S_OK);
    EXPECT_EQ(thread.GetLastError(), 0u);
    EXPECT_EQ(thread.Wait(30), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(runnable.m_nRuns.load(), 0);

    DWORD dwPrevious = 0;
    EXPECT_EQ(thread.Resume(&dwPrevious), S_OK);
    EXPECT_EQ(dwPrevious, 1u);
    runnable.m_evStop.Set();
    ASSERT_EQ(thread.Wait(kLongWait), 0u);
    EXPECT_EQ(runnable.m_nRuns.load(), 1);
    EXPECT_TRUE(runnable.m_bKnewItsThread);
}

TEST(WorkerThread, CreateReportsBadArgumentsAsHresults) {
    CWorkerThread thread;
    EXPECT_EQ(thread.Create(nullptr), HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(thread.GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_THROW(CWorkerThread(nullptr), unsigned long);
    EXPECT_EQ(thread.Resume(), HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE));
    EXPECT_EQ(thread.Wait(0), WAIT_FAILED);
}

TEST(WorkerThread, CreatingAgainReplacesTheThread) {
    CStoppable first;
    CStoppable second;
    CWorkerThread thread;
    ASSERT_EQ(thread.Create(&first), S_OK);
    const DWORD dwFirstId = thread.GetThreadId();
    HANDLE hFirst = NULL;
    DuplicateHandle(GetCurrentProcess(), thread.GetHandle(), GetCurrentProcess(), &hFirst, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    ASSERT_EQ(thread.Create(&second), S_OK);
    EXPECT_NE(thread.GetThreadId(), dwFirstId);
    EXPECT_EQ(second.GetThreadHandle(), thread.GetHandle());
    first.m_evStop.Set();
    second.m_evStop.Set();
    EXPECT_EQ(thread.Wait(kLongWait), 0u);
    EXPECT_EQ(ExitCodeOf(thread), 10u);
    EXPECT_EQ(WaitForSingleObject(hFirst, kLongWait), WAIT_OBJECT_0);
    CloseHandle(hFirst);
}

// The stop sequence: the stop event first, then termination of a thread that
// did not end; the runnable may be freed right after.
TEST(WorkerThread, TerminateEndsABlockedThreadBeforeItReturns) {
    class CDeaf : public CRunnable {
    public:
        CWinEvent m_evNever{TRUE, FALSE};
        std::atomic<DWORD> m_dwWaitResult{0};
        DWORD Run() override {
            m_dwWaitResult = WaitForSingleObject(m_evNever.GetHandle(), INFINITE);
            return 1;
        }
    };
    auto runnable = std::make_unique<CDeaf>();
    auto thread = std::make_unique<CWorkerThread>(runnable.get());
    EXPECT_EQ(thread->Wait(30), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(thread->Terminate(0), S_OK);
    EXPECT_EQ(thread->Wait(0), 0u) << "Terminate returns after the thread's real end";
    EXPECT_EQ(ExitCodeOf(*thread), 0u);
    EXPECT_EQ(runnable->m_dwWaitResult.load(), WAIT_FAILED);
    thread.reset();
    runnable.reset();
}

// A component whose own thread is terminated stops its workers on the way out:
// their termination must still wait for their end before they are freed.
TEST(WorkerThread, TerminatedOwnerStillWaitsForItsWorkers) {
    class COwner : public CRunnable {
    public:
        std::atomic<DWORD> m_dwInnerCode{0xDEAD};
        std::atomic<DWORD> m_dwInnerWait{0};
        std::atomic<HRESULT> m_hrInnerTerminate{E_FAIL};
        CWinEvent m_evStarted{TRUE, FALSE};
        DWORD Run() override {
            auto inner = std::make_unique<CStoppable>();
            auto worker = std::make_unique<CWorkerThread>(inner.get());
            m_evStarted.Set();
            WaitForSingleObject(inner->m_evStop.GetHandle(), INFINITE); // fails once terminated
            m_dwInnerWait = worker->Wait(3000);                         // fails at once too
            if (m_dwInnerWait != 0)
                m_hrInnerTerminate = worker->Terminate(0);
            if (SUCCEEDED(m_hrInnerTerminate))
                m_dwInnerCode = ExitCodeOf(*worker);
            return 2;
        }
    };
    COwner owner;
    CWorkerThread thread(&owner);
    ASSERT_EQ(WaitForSingleObject(owner.m_evStarted.GetHandle(), kLongWait), WAIT_OBJECT_0);
    ASSERT_EQ(thread.Terminate(0xFFFFFFFF), S_OK);
    EXPECT_EQ(ExitCodeOf(thread), 0xFFFFFFFFu);
    EXPECT_EQ(owner.m_dwInnerWait.load(), WAIT_FAILED);
    EXPECT_EQ(owner.m_hrInnerTerminate.load(), S_OK);
    EXPECT_EQ(owner.m_dwInnerCode.load(), 0u) << "the inner worker ended, terminated with 0";
}

// What a runnable that owns its thread, as the system's components do, shares
// with the test: it outlives the runnable.
struct SRunControl {
    CWinEvent evStarted{TRUE, FALSE};
    std::atomic<bool> bRelease{false};
    std::atomic<int> nRuns{0};
    std::atomic<int> nDestroyed{0};
};

// Computes without ever entering a platform wait (as a thread busy in zlib or
// a SQLite busy loop does) until the test releases it.
class CSpinner : public CRunnable {
public:
    explicit CSpinner(std::shared_ptr<SRunControl> control) : m_control(std::move(control)) {}
    ~CSpinner() override { ++m_control->nDestroyed; }
    DWORD Run() override {
        ++m_control->nRuns;
        m_control->evStarted.Set();
        const ULONGLONG ullGiveUp = GetTickCount64() + kLongWait;
        while (!m_control->bRelease && GetTickCount64() < ullGiveUp)
            std::this_thread::yield();
        return 1;
    }

    CWorkerThread m_thread;
    std::shared_ptr<SRunControl> m_control;
};

HANDLE DuplicateOf(HANDLE hThread) {
    HANDLE hCopy = NULL;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), hThread, GetCurrentProcess(), &hCopy, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    return hCopy;
}

// Termination is cooperative, so a thread that never blocks cannot be ended
// from outside: Terminate gives up after its bound instead of holding the
// caller (a UI thread) for ever, and the runnable, handed over, lives until
// its thread really ends.
TEST(WorkerThread, TerminateAbandonsAThreadThatDoesNotEndWithinTheBound) {
    auto control = std::make_shared<SRunControl>();
    auto* spinner = new CSpinner(control);
    ASSERT_EQ(spinner->m_thread.Create(spinner), S_OK);
    const HANDLE hThread = DuplicateOf(spinner->m_thread.GetHandle());
    ASSERT_EQ(WaitForSingleObject(control->evStarted.GetHandle(), kLongWait), WAIT_OBJECT_0);

    EXPECT_EQ(spinner->m_thread.Terminate(0, 50), HRESULT_FROM_WIN32(WAIT_TIMEOUT));
    EXPECT_EQ(WaitForSingleObject(hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still running";
    spinner->DeleteWhenThreadEnds();
    EXPECT_EQ(control->nDestroyed.load(), 0) << "nothing is freed under a running thread";

    control->bRelease = true;
    ASSERT_EQ(WaitForSingleObject(hThread, kLongWait), WAIT_OBJECT_0);
    EXPECT_EQ(control->nDestroyed.load(), 1) << "freed by its thread as it ended";
    DWORD dwCode = 0xDEAD;
    EXPECT_TRUE(GetExitCodeThread(hThread, &dwCode));
    EXPECT_EQ(dwCode, 0u) << "the code Terminate gave";
    CloseHandle(hThread);
}

// Whoever lets go last frees the runnable, once: the owner after its thread
// ended, the thread after its owner let go (also from inside Run, as a
// connection removes itself), or the owner of a thread that never ran.
TEST(WorkerThread, DeleteWhenThreadEndsFreesTheRunnableExactlyOnce) {
    enum class Ending { RanToItsEnd, LetGoFromItsOwnThread, TerminatedBeforeItRan };
    for (const Ending ending :
         {Ending::RanToItsEnd, Ending::LetGoFromItsOwnThread, Ending::TerminatedBeforeItRan}) {
        SCOPED_TRACE(static_cast<int>(ending));
        class CLettingGo : public CSpinner {
        public:
            using CSpinner::CSpinner;
            bool m_bLetGoInRun = false;
            DWORD Run() override {
                const DWORD dwCode = CSpinner::Run();
                if (m_bLetGoInRun)
                    DeleteWhenThreadEnds();
                return dwCode;
            }
        };
        auto control = std::make_shared<SRunControl>();
        control->bRelease = true;
        auto* runnable = new CLettingGo(control);
        runnable->m_bLetGoInRun = ending == Ending::LetGoFromItsOwnThread;
        // Started suspended so that the test has its own handle before a
        // runnable that lets go of itself can be gone.
        ASSERT_EQ(runnable->m_thread.Create(runnable, CREATE_SUSPENDED), S_OK);
        const HANDLE hThread = DuplicateOf(runnable->m_thread.GetHandle());
        switch (ending) {
        case Ending::TerminatedBeforeItRan:
            ASSERT_EQ(runnable->m_thread.Terminate(0), S_OK);
            runnable->DeleteWhenThreadEnds();
            break;
        case Ending::RanToItsEnd:
            ResumeThread(hThread);
            ASSERT_EQ(runnable->m_thread.Wait(kLongWait), 0u);
            runnable->DeleteWhenThreadEnds();
            break;
        case Ending::LetGoFromItsOwnThread:
            ResumeThread(hThread);
            break;
        }
        ASSERT_EQ(WaitForSingleObject(hThread, kLongWait), WAIT_OBJECT_0);
        EXPECT_EQ(control->nDestroyed.load(), 1);
        EXPECT_EQ(control->nRuns.load(), ending == Ending::TerminatedBeforeItRan ? 0 : 1);
        CloseHandle(hThread);
    }
}

class CThrower : public CRunnable {
public:
    DWORD Run() override { throw std::runtime_error("escapes Run"); }
};

TEST(WorkerThread, ExceptionEndsOnlyItsThread) {
    CThrower runnable;
    CWorkerThread thread(&runnable);
    ASSERT_EQ(thread.Wait(kLongWait), 0u);
    EXPECT_EQ(ExitCodeOf(thread), CRunnable::CPP_EXCEPTION_CODE);

    // Thrown objects of any type, and handlers that choose the exit code.
    class CCounted : public CRunnable {
    public:
        std::atomic<DWORD> m_dwSeenCode{0};
        DWORD Run() override { throw 42; }
        LONG OnThreadException(DWORD dwCode, EXCEPTION_POINTERS* pPointers) override {
            m_dwSeenCode =
                pPointers && pPointers->ExceptionRecord ? pPointers->ExceptionRecord->ExceptionCode : 0;
            return CRunnable::OnThreadException(dwCode, pPointers);
        }
        DWORD OnThreadExit(DWORD) override { return 0x77; }
    };
    CCounted counted;
    CWorkerThread other(&counted);
    ASSERT_EQ(other.Wait(kLongWait), 0u);
    EXPECT_EQ(ExitCodeOf(other), 0x77u);
    EXPECT_EQ(counted.m_dwSeenCode.load(), CRunnable::CPP_EXCEPTION_CODE);
}

TEST(WorkerThread, TerminateOnItselfOnlyMarksTheThread) {
    class CSelfStopping : public CRunnable {
    public:
        CWorkerThread* m_pThread = nullptr;
        CWinEvent m_evGo{TRUE, FALSE};
        std::atomic<HRESULT> m_hrTerminate{E_FAIL};
        std::atomic<DWORD> m_dwAfter{0};
        DWORD Run() override {
            WaitForSingleObject(m_evGo.GetHandle(), kLongWait);
            m_hrTerminate = m_pThread->Terminate(5);
            m_dwAfter = WaitForSingleObject(m_evGo.GetHandle(), 0);
            return 1;
        }
    };
    CSelfStopping runnable;
    CWorkerThread thread(&runnable, CREATE_SUSPENDED);
    runnable.m_pThread = &thread;
    thread.Resume();
    runnable.m_evGo.Set();
    ASSERT_EQ(thread.Wait(kLongWait), 0u);
    EXPECT_EQ(runnable.m_hrTerminate.load(), S_OK);
    EXPECT_EQ(runnable.m_dwAfter.load(), WAIT_FAILED);
    EXPECT_EQ(ExitCodeOf(thread), 5u);
}

} // namespace
