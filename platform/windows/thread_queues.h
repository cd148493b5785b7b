#pragma once

// The message queues of this process's threads. A thread gets its queue at
// its first call that needs one; when the thread ends, its windows are
// removed (their procedures are not called any more), its queue refuses
// further messages and the threads waiting on messages sent to it are
// answered with a failure.

#include "windows/message_queue.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

class ThreadQueues {
public:
    static ThreadQueues& Instance();

    // The calling thread's queue, made on first use.
    std::shared_ptr<MessageQueue> Current();
    // The queue of a thread of this process, null when it has none.
    std::shared_ptr<MessageQueue> Find(DWORD threadId) const;
    std::vector<std::shared_ptr<MessageQueue>> All() const;

private:
    friend struct QueueOwner;
    void Add(const std::shared_ptr<MessageQueue>& queue);
    void EndThread(const std::shared_ptr<MessageQueue>& queue);

    mutable std::mutex m_mutex;
    std::unordered_map<DWORD, std::weak_ptr<MessageQueue>> m_queues;
};

} // namespace platform
