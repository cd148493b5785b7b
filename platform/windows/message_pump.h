#pragma once

// Taking messages from the calling thread's queue, and waiting on it. Every
// look at the queue first answers the messages that other threads sent to
// this one, as the real platform does inside its message calls.

#include "windows/message_queue.h"

#include <functional>
#include <optional>

namespace platform {

// Runs the window procedure for each message that another thread or process
// sent to this thread, and answers its sender.
void AnswerSentMessages(MessageQueue& queue);

// One look at the queue: the next posted message, quit request or due timer
// that the filter lets through.
std::optional<MSG> NextMessage(MessageQueue& queue, const MessageFilter& filter, bool remove);

// Waits until `ready` answers true (asked after every change of the queue and
// whenever `fd` is readable), answering sent messages meanwhile unless
// `answer` is false. False with the last error set when the deadline passes
// (ERROR_TIMEOUT) or the thread is terminated (kThreadTerminatedError).
bool WaitUntil(MessageQueue& queue, const std::function<bool()>& ready,
               std::optional<MessageQueue::Clock::time_point> deadline, bool answer, int fd = -1);

} // namespace platform
