// MsgWaitForMultipleObjects, and message waits of a terminated thread.

#include "windows/tests/test_window.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_eventually.h"

#include <platform/kernel.h>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace wintest;

namespace {

// The shared patience as the milliseconds that the wait functions take. It bounds waits that are
// expected to succeed, so a lost wake shows as a failure and not as a hang.
const DWORD kPatienceMs = static_cast<DWORD>(std::chrono::milliseconds(kPatience).count());

// Closes a kernel handle at the end of a test.
struct Handle {
    HANDLE h;
    // A copy would close the same handle a second time, so objects of this type are built in place
    // and not passed by value.
    ~Handle() { CloseHandle(h); }
};

// Throws away what is queued, without dispatching it. Input left over from an earlier step would
// otherwise end the next wait at once.
void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        ;
}

} // namespace

TEST(MsgWait, WakesOnAPostedMessageFromAnotherThread) {
    TestWindow window;
    Drain();
    // This event is never set, so only input can end the wait. Input is reported as the index
    // after the last handle: with one handle, WAIT_OBJECT_0 + 1.
    Handle event{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    const DWORD waiter = GetCurrentThreadId();
    std::thread poster([&] {
        vxtest::WaitUntilBlocked(waiter);
        PostMessageA(window.Handle(), WM_USER, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event.h, FALSE, kPatienceMs, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    poster.join();
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MsgWait, WakesOnAnEventAndHandlesWinOverInput) {
    Drain();
    // Both events reset themselves when a wait takes them. The repeated waits below rely on this:
    // a signal that has been reported once must not be seen again.
    Handle events[2] = {{CreateEventA(nullptr, FALSE, FALSE, nullptr)},
                        {CreateEventA(nullptr, FALSE, FALSE, nullptr)}};
    const HANDLE handles[2] = {events[0].h, events[1].h};
    const DWORD waiter = GetCurrentThreadId();
    std::thread setter([&] {
        vxtest::WaitUntilBlocked(waiter);
        SetEvent(events[1].h);
    });
    // With two handles, index 1 is the second event; input would have been index 2.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, kPatienceMs, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
    setter.join();

    // Input waiting and a signalled event: the event's index is reported.
    PostMessageA(nullptr, WM_USER, 0, 0);
    SetEvent(events[0].h);
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
    // The wait before took the signal of event 0 but left the posted message, so the same call now
    // reports input.
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 2);
    Drain();
    EXPECT_EQ(MsgWaitForMultipleObjects(2, handles, FALSE, 20, QS_ALLINPUT),
              static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(MsgWait, WakesOnlyForTheKindsOfInputAsked) {
    TestWindow window;
    Drain();
    // A sent message waits in this thread's queue while its sender blocks.
    std::promise<DWORD> senderId;
    // The send needs a thread of its own: sent from the window's own thread, it would call the
    // procedure directly and never wait in the queue.
    std::thread sender([&] {
        senderId.set_value(GetCurrentThreadId());
        SendMessageA(window.Handle(), WM_USER, 0, 0);
    });
    ASSERT_TRUE(vxtest::WaitUntilBlocked(senderId.get_future().get()));
    // A sent message doesn't count as a posted one, so this wait runs its full 50 ms although the
    // sender is already blocked.
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE),
              static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kPatienceMs, QS_SENDMESSAGE), WAIT_OBJECT_0);
    EXPECT_EQ(window.Count(WM_USER), 0u); // waiting does not answer it
    // Pumping lets the window procedure run, which releases the sender. It has to come before the
    // join, or both threads would wait for each other.
    EXPECT_TRUE(PumpUntil([&] { return window.Count(WM_USER) == 1; }));
    sender.join();

    ASSERT_NE(SetTimer(window.Handle(), 9, 30, nullptr), 0u);
    EXPECT_EQ(MsgWaitForMultipleObjects(0, nullptr, FALSE, kPatienceMs, QS_TIMER), WAIT_OBJECT_0);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    KillTimer(window.Handle(), 9);
}

TEST(MsgWait, RejectsWhatItCannotDo) {
    HANDLE bogus = reinterpret_cast<HANDLE>(0x7777);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &bogus, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // The event is already signalled, so the failures below come from the arguments and not from a
    // wait that ran out.
    Handle event{CreateEventA(nullptr, TRUE, TRUE, nullptr)};
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event.h, TRUE, 0, QS_ALLINPUT), WAIT_FAILED);
    // Input takes up one of the MAXIMUM_WAIT_OBJECTS places, so at most one handle fewer may be
    // passed. The count has to be refused before the array is read, because only one handle is
    // behind the pointer.
    EXPECT_EQ(MsgWaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, &event.h, FALSE, 0, QS_ALLINPUT), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(TerminatedThread, MessageWaitsFailAtOnce) {
    TestWindow target; // not pumped while the worker sends to it
    struct Outcome {
        HWND target;
        // Atomic because the test polls it while the worker runs. The plain fields are read only
        // after the wait on the worker has succeeded.
        std::atomic<bool> waiting{false};
        BOOL got = 0;
        DWORD gotError = 0;
        DWORD waited = 0;
        DWORD sendError = 0;
    } outcome{target.Handle()};
    const HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID param) -> DWORD {
            auto& o = *static_cast<Outcome*>(param);
            MSG msg;
            o.waiting = true;
            o.got = GetMessageA(&msg, nullptr, 0, 0);
            o.gotError = GetLastError();
            // With an infinite timeout and no handles, only the termination can end this wait. The
            // send that follows would block as well, because its target isn't pumped.
            o.waited = MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
            SendMessageA(o.target, WM_USER, 0, 0);
            o.sendError = GetLastError();
            return 0;
        },
        &outcome, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(vxtest::Eventually([&] { return outcome.waiting.load(); }));
    // The worker's code goes on after this: its blocked GetMessageA fails, and so do the later
    // wait and send, each leaving its result in outcome. The flag is set just before GetMessageA,
    // so termination may come shortly before that wait or during it.
    ASSERT_TRUE(TerminateThread(worker, 5));
    // The worker writes into outcome on this stack, so its end must be awaited before the fields
    // are read or the test returns.
    EXPECT_EQ(WaitForSingleObject(worker, kPatienceMs), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(outcome.got, -1);
    EXPECT_EQ(outcome.gotError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(outcome.waited, WAIT_FAILED);
    EXPECT_EQ(outcome.sendError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(target.Count(WM_USER), 0u);
}
