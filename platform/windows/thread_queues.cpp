/*
 * Gives a thread its message queue on first use and takes it down, with the thread's windows, when
 * the thread ends. A thread-local owner holds the strong reference and the process-wide map a weak
 * one, so the map alone keeps no queue alive. Teardown starts from the owner's destructor or the
 * thread-end hook, whichever comes first.
 */
#include "windows/thread_queues.h"

#include "windows/window_directory.h"
#include "windows/window_table.h"

#include "kernel/thread_end.h"

#include <platform/kernel.h>

#include <utility>

namespace platform {

// Lives in the thread's storage, so that its destructor runs when the
// thread ends.
struct QueueOwner {
    std::shared_ptr<MessageQueue> queue;
    ~QueueOwner() { End(); }
    // The owner is emptied before EndThread runs, so a second call does nothing.
    void End() {
        if (queue)
            ThreadQueues::Instance().EndThread(std::exchange(queue, nullptr));
    }
};

namespace {
thread_local QueueOwner t_owner;
// A reused thread's next platform thread gets a queue of its own.
const ThreadEndHook kEndQueue{[] { t_owner.End(); }};
} // namespace

ThreadQueues& ThreadQueues::Instance() {
    // Never destroyed: threads that outlive static destruction may still use it.
    static auto* queues = new ThreadQueues;
    return *queues;
}

std::shared_ptr<MessageQueue> ThreadQueues::Current() {
    if (!t_owner.queue) {
        t_owner.queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
        Add(t_owner.queue);
    }
    return t_owner.queue;
}

void ThreadQueues::Add(const std::shared_ptr<MessageQueue>& queue) {
    std::lock_guard lock(m_mutex);
    m_queues[queue->ThreadId()] = queue;
}

std::shared_ptr<MessageQueue> ThreadQueues::Find(DWORD threadId) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_queues.find(threadId);
    // Null also when the entry remains but its queue is already gone.
    return it == m_queues.end() ? nullptr : it->second.lock();
}

std::vector<std::shared_ptr<MessageQueue>> ThreadQueues::All() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<MessageQueue>> result;
    for (const auto& [id, weak] : m_queues)
        if (auto queue = weak.lock())
            result.push_back(std::move(queue));
    return result;
}

void ThreadQueues::EndThread(const std::shared_ptr<MessageQueue>& queue) {
    for (const auto& window : WindowTable::Instance().OfThread(queue->ThreadId())) {
        WindowDirectory::Instance().Withdraw(window->Handle());
        WindowTable::Instance().Remove(window->Handle());
    }
    // Senders still waiting get result 0 and an error instead of blocking forever; m_mutex is not
    // held meanwhile.
    for (const auto& sent : queue->Close())
        sent->complete(0, ERROR_INVALID_WINDOW_HANDLE);
    std::lock_guard lock(m_mutex);
    // A queue made during the teardown replaces the entry under the same thread id, and that newer
    // entry must stay.
    if (const auto it = m_queues.find(queue->ThreadId()); it != m_queues.end() && it->second.lock() == queue)
        m_queues.erase(it);
}

} // namespace platform
