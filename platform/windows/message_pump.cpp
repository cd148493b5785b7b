/*
 * Takes messages on the thread that owns the queue: sent messages are answered first, then come
 * posted messages, the quit request and due timers, in that order. Window procedures run without
 * the queue's lock, so they may post, send or wait themselves.
 */
#include "windows/message_pump.h"

#include "kernel/termination.h"

#include "windows/window_table.h"

namespace platform {

void AnswerSentMessages(MessageQueue& queue) {
    while (const auto sent = queue.TakeSent()) {
        const auto window = WindowTable::Instance().Find(sent->hwnd);
        // The window may have been destroyed since the message was queued. Its sender still needs
        // an answer, so it gets an error.
        if (!window || window->ThreadId() != queue.ThreadId()) {
            sent->complete(0, ERROR_INVALID_WINDOW_HANDLE);
            continue;
        }
        LRESULT result = 0;
        try {
            result = CallWindowProcA(window->Proc(), sent->hwnd, sent->message, sent->wParam, sent->lParam);
        } catch (...) {
            sent->complete(0, ERROR_GEN_FAILURE); // the sender must not wait for ever
            throw;
        }
        sent->complete(result, 0);
    }
}

std::optional<MSG> NextMessage(MessageQueue& queue, const MessageFilter& filter, bool remove) {
    AnswerSentMessages(queue);
    if (auto msg = queue.TakePosted(filter, remove))
        return msg;
    if (auto msg = queue.TakeQuit(remove))
        return msg;
    return queue.TakeDueTimer(filter, remove);
}

bool WaitUntil(MessageQueue& queue, const std::function<bool()>& ready,
               std::optional<MessageQueue::Clock::time_point> deadline, bool answer, int fd) {
    for (;;) {
        queue.ClearWake();
        if (answer)
            AnswerSentMessages(queue);
        // Asked before the deadline is checked, so an answer that arrives just as time runs out
        // still counts.
        if (ready())
            return true;
        if (deadline && MessageQueue::Clock::now() >= *deadline) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        if (queue.Wait(deadline, fd) == MessageQueue::WaitEnd::Terminated) {
            SetLastError(kThreadTerminatedError);
            return false;
        }
    }
}

} // namespace platform
