// Posting, sending, taking and dispatching messages.

#include "kernel/process_identity.h"
#include "kernel/termination.h"
#include "windows/local_delivery.h"
#include "windows/message_pump.h"
#include "windows/remote_messenger.h"
#include "windows/thread_queues.h"
#include "windows/window_info.h"
#include "windows/wire_message.h"

#include <platform/kernel.h>
#include <platform/windows.h>

#include <unistd.h>

using namespace platform;

namespace {

MSG MakeMsg(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    // The time is taken when the message is made for posting, not when the receiver takes it.
    msg.time = GetTickCount();
    return msg;
}

bool IsLocal(HWND hwnd) {
    return ProcessOfHandle(hwnd) == CurrentPid();
}

// The outcome of a message sent to another thread of this process, shared
// between the waiting sender and the thread that answers.
struct Reply {
    std::mutex mutex;
    // Set under the mutex together with result and error, so a waiter that sees it true can read
    // both.
    bool done = false;
    LRESULT result = 0;
    DWORD error = 0;
};

std::optional<LRESULT> SendToThread(const std::shared_ptr<MessageQueue>& target, HWND hwnd, UINT message,
                                    WPARAM wParam, LPARAM lParam,
                                    std::optional<MessageQueue::Clock::time_point> deadline, bool answer) {
    const auto waiter = ThreadQueues::Instance().Current();
    // Shared with the completion callback because the sender may give up at its deadline while the
    // message still waits in the target's queue; a late answer then writes to a Reply that still
    // exists.
    const auto reply = std::make_shared<Reply>();
    auto sent = std::make_shared<SentMessage>();
    *sent = {hwnd, message, wParam, lParam,
             [reply, weakWaiter = std::weak_ptr<MessageQueue>(waiter)](LRESULT result, DWORD error) {
                 {
                     std::lock_guard lock(reply->mutex);
                     reply->done = true;
                     reply->result = result;
                     reply->error = error;
                 }
                 // WaitUntil asks its condition again only after a wake, so the sender's queue
                 // must be woken once done is set. The weak pointer covers a sender whose queue
                 // has gone by then.
                 if (const auto queue = weakWaiter.lock())
                     queue->Wake();
             }};
    if (!target->Send(std::move(sent)))
        return std::nullopt;
    const bool done = WaitUntil(
        *waiter,
        [&] {
            std::lock_guard lock(reply->mutex);
            return reply->done;
        },
        deadline, answer);
    // WaitUntil has set the last error. The message is not withdrawn, so the target may still
    // handle it after the sender has given up.
    if (!done)
        return std::nullopt;
    std::lock_guard lock(reply->mutex);
    // The last error belongs to a thread, so an error met by the answering thread travels in the
    // Reply and is set again here for the sender.
    if (reply->error) {
        SetLastError(reply->error);
        return std::nullopt;
    }
    return reply->result;
}

// SendMessageA and SendMessageTimeoutA: a window of this thread is called
// directly; another thread's or process's window gets the message through
// its owner's queue while the caller waits.
std::optional<LRESULT> Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                            std::optional<MessageQueue::Clock::time_point> deadline, bool answer) {
    if (!hwnd) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    if (!IsLocal(hwnd)) {
        if (!CanCrossProcesses(message)) {
            // A message that may not cross processes fails either way; looking the window up only
            // decides which error the caller sees.
            SetLastError(DescribeWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
            return std::nullopt;
        }
        // Without a deadline, a send to another process is still limited to kSendTimeoutMs,
        // whereas one to another thread of this process waits without limit.
        const auto remoteDeadline = deadline.value_or(
            MessageQueue::Clock::now() + std::chrono::milliseconds(RemoteMessenger::kSendTimeoutMs));
        return RemoteMessenger::Instance().Send(hwnd, message, wParam, lParam, remoteDeadline,
                                                *ThreadQueues::Instance().Current(), answer);
    }
    const auto window = LocalWindow(hwnd);
    if (!window)
        return std::nullopt;
    // The procedure is called directly, so a deadline does not bound it. Queuing to the own thread
    // would fail with `answer` false: the thread would wait for a message that only it can answer.
    if (window->ThreadId() == GetCurrentThreadId())
        return CallWindowProcA(window->Proc(), hwnd, message, wParam, lParam);
    const auto target = window->Queue();
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return std::nullopt;
    }
    return SendToThread(target, hwnd, message, wParam, lParam, deadline, answer);
}

// Every top-level window of the user's processes, for HWND_BROADCAST.
std::vector<HWND> BroadcastTargets() {
    std::vector<HWND> targets;
    for (const auto& entry : WindowDirectory::Instance().List())
        if (entry.topLevel)
            targets.push_back(entry.hwnd);
    return targets;
}

// A filter on a window that is not one of this thread's fails the call.
bool FilterUsable(HWND hWnd) {
    if (!hWnd || hWnd == ThreadMessagesOnly())
        return true;
    // LocalWindow gives null for a handle that is no window of this process, and the last line
    // then fails the call too.
    const auto window = LocalWindow(hWnd);
    if (window && window->ThreadId() != GetCurrentThreadId()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return window != nullptr;
}

} // namespace

namespace platform {

bool PostToLocalWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto window = LocalWindow(hwnd);
    const auto queue = window ? window->Queue() : nullptr;
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return queue->Post(MakeMsg(hwnd, message, wParam, lParam));
}

void SendToLocalWindow(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                       std::function<void(LRESULT, DWORD)> complete) {
    const auto window = LocalWindow(hwnd);
    const auto queue = window ? window->Queue() : nullptr;
    // `complete` is copied into the message, not moved, because it is still needed below when the
    // queue is missing or refuses the message. Once the queue accepts, only the copy in the
    // message is used.
    auto sent = std::make_shared<SentMessage>(SentMessage{hwnd, message, wParam, lParam, complete});
    if (!queue || !queue->Send(std::move(sent)))
        complete(0, ERROR_INVALID_WINDOW_HANDLE);
}

int GetMessageQueueFd() {
    return ThreadQueues::Instance().Current()->PollFd();
}

} // namespace platform

BOOL PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller gets FALSE both for an unusable filter and for an empty queue; only the first
    // sets the last error here.
    if (!FilterUsable(hWnd))
        return FALSE;
    const auto queue = ThreadQueues::Instance().Current();
    queue->ClearWake();
    // Without PM_REMOVE the message found stays in the queue and the next call finds it again, but
    // messages sent by other threads are answered in either case.
    const auto msg =
        NextMessage(*queue, MessageFilter{hWnd, wMsgFilterMin, wMsgFilterMax}, wRemoveMsg & PM_REMOVE);
    if (!msg)
        return FALSE;
    *lpMsg = *msg;
    return TRUE;
}

// Failure gives -1, which is also non-zero, so a message loop has to tell it apart from TRUE. Only
// a message numbered WM_QUIT gives FALSE.
BOOL GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (!FilterUsable(hWnd))
        return -1;
    const auto queue = ThreadQueues::Instance().Current();
    const auto filter = MessageFilter{hWnd, wMsgFilterMin, wMsgFilterMax};
    std::optional<MSG> msg;
    for (;;) {
        // The wake must be cleared before the queue is looked at. A message posted after the look
        // then raises it again and Wait returns at once; cleared after the look, that wake would
        // be lost and the thread could sleep on a waiting message.
        queue->ClearWake();
        if ((msg = NextMessage(*queue, filter, true)))
            break;
        // The wait ends at the earliest timer that the filter lets through; with none it has no
        // time limit. Each return only leads to another look, so a needless wake does no harm.
        if (queue->Wait(queue->NextTimerDue(filter)) == MessageQueue::WaitEnd::Terminated) {
            SetLastError(kThreadTerminatedError);
            return -1;
        }
    }
    *lpMsg = *msg;
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL TranslateMessage(const MSG*) {
    return FALSE; // keyboard input reaches windows through the toolkit, never as key messages here
}

LRESULT DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (lpMsg->message == WM_TIMER && lpMsg->lParam) {
        // Only a callback that this thread set for that timer is called, never
        // an address that came with a message.
        const auto proc = reinterpret_cast<TIMERPROC>(lpMsg->lParam);
        // The timer may have been killed, or set again with another callback, since the message
        // was taken; the callback is then skipped.
        if (ThreadQueues::Instance().Current()->HasTimer(lpMsg->hwnd, lpMsg->wParam, proc))
            proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, GetTickCount());
        return 0;
    }
    // Thread messages have no window and so no procedure; the message loop must handle them before
    // dispatching.
    if (!lpMsg->hwnd)
        return 0;
    const auto window = LocalWindow(lpMsg->hwnd);
    if (!window)
        return 0;
    if (window->ThreadId() != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return CallWindowProcA(window->Proc(), lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

BOOL PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    const auto queue = ThreadQueues::Instance().Find(idThread);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    // The null window marks a thread message, which a filter of ThreadMessagesOnly() selects and a
    // filter on a window leaves in the queue.
    return queue->Post(MakeMsg(nullptr, Msg, wParam, lParam));
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!hWnd) // a thread message to the caller
        return ThreadQueues::Instance().Current()->Post(MakeMsg(nullptr, Msg, wParam, lParam));
    if (hWnd == HWND_BROADCAST) {
        // Each target goes through this function again with its own handle, which sorts local
        // windows from remote ones. A failure at one window neither stops the others nor changes
        // the result.
        for (const HWND target : BroadcastTargets())
            PostMessageA(target, Msg, wParam, lParam);
        return TRUE;
    }
    if (IsLocal(hWnd))
        return PostToLocalWindow(hWnd, Msg, wParam, lParam);
    if (!CanCrossProcesses(Msg)) {
        SetLastError(DescribeWindow(hWnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return RemoteMessenger::Instance().Post(hWnd, Msg, wParam, lParam);
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == HWND_BROADCAST) {
        // The windows are asked one after another, so one that is slow to answer holds up all
        // those after it.
        for (const HWND target : BroadcastTargets())
            Send(target, Msg, wParam, lParam, std::nullopt, true);
        return 0;
    }
    // A failed send and an answer of 0 look the same here; SendMessageTimeoutA reports the two
    // separately.
    return Send(hWnd, Msg, wParam, lParam, std::nullopt, true).value_or(0);
}

LRESULT SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT fuFlags, UINT uTimeout,
                            PDWORD_PTR lpdwResult) {
    // Each window gets the whole time-out, as the real platform gives it.
    const auto deadline = [uTimeout] {
        return MessageQueue::Clock::now() + std::chrono::milliseconds(uTimeout);
    };
    // With SMTO_BLOCK the caller answers no sent messages while it waits, so two threads that send
    // to each other this way both wait until a deadline passes.
    const bool answer = !(fuFlags & SMTO_BLOCK);
    if (hWnd == HWND_BROADCAST) {
        // With a time-out of 500 ms and three windows of other threads that do not answer, the
        // call takes about 1500 ms.
        for (const HWND target : BroadcastTargets())
            Send(target, Msg, wParam, lParam, deadline(), answer);
        if (lpdwResult)
            *lpdwResult = 0;
        return TRUE;
    }
    const auto result = Send(hWnd, Msg, wParam, lParam, deadline(), answer);
    // On failure *lpdwResult is left as it was, so it may be read only after a non-zero return.
    if (!result)
        return 0;
    if (lpdwResult)
        *lpdwResult = static_cast<DWORD_PTR>(*result);
    return TRUE;
}

void PostQuitMessage(int nExitCode) {
    ThreadQueues::Instance().Current()->PostQuit(nExitCode);
}
