#include "kernel/idle_threads.h"

#include "kernel/thread.h"

#include <platform/kernel.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace platform {
namespace {

// Enough to cover a burst of connections; an idle thread holds only the
// touched part of its stack.
constexpr size_t kMaxIdle = 64;
constexpr std::chrono::seconds kIdleTime{5};

struct Waiter {
    DWORD id = 0;
    std::condition_variable handed;
    std::unique_ptr<ThreadWork> work;
    // Taken for a suspended thread's work, which comes when it is resumed:
    // the waiter waits for it however long that takes.
    bool reserved = false;
};

} // namespace

struct IdleThreads::State {
    std::mutex mutex;
    // The most recently idle last: its stack is the likeliest to be cached.
    std::vector<Waiter*> waiters;
};

IdleThreads& IdleThreads::Instance() {
    // Never destroyed: idle threads still wait in it at exit.
    static IdleThreads* const instance = new IdleThreads;
    return *instance;
}

IdleThreads::IdleThreads() : m_state(*new State) {
    // A child of fork has none of the parent's threads.
    pthread_atfork(nullptr, nullptr, [] { Instance().m_state.waiters.clear(); });
}

bool IdleThreads::Hand(std::unique_ptr<ThreadWork>& work) {
    std::lock_guard lock(m_state.mutex);
    if (m_state.waiters.empty())
        return false;
    Waiter& waiter = *m_state.waiters.back();
    m_state.waiters.pop_back();
    // Before the waiter can run it: the record's id is read from the start.
    Thread& thread = *work->thread;
    thread.SetId(waiter.id);
    // Nobody else knows the record yet, so its count needs no kernel lock.
    if (thread.SuspendCount() > 0) {
        waiter.reserved = true;
        std::shared_ptr<ThreadWork> deferred = std::move(work);
        thread.DeferStart([this, &waiter, deferred]() mutable {
            std::lock_guard handLock(m_state.mutex);
            waiter.work = std::make_unique<ThreadWork>(std::move(*deferred));
            waiter.handed.notify_one();
        });
        return true;
    }
    waiter.work = std::move(work);
    // Under the lock: the waiter leaves (and its record goes) once it sees work.
    waiter.handed.notify_one();
    return true;
}

std::unique_ptr<ThreadWork> IdleThreads::WaitForNext() {
    Waiter self;
    self.id = GetCurrentThreadId();
    // Named while idle, so that a look at the process's threads (ps -L, a
    // debugger, the proxy benchmark's count of workers) tells them apart. The
    // name it had is read once: it does not change while the thread works.
    thread_local char name[16] = {};
    if (!name[0])
        pthread_getname_np(pthread_self(), name, sizeof name);
    pthread_setname_np(pthread_self(), kIdleThreadName);
    std::unique_lock lock(m_state.mutex);
    if (m_state.waiters.size() >= kMaxIdle)
        return nullptr;
    m_state.waiters.push_back(&self);
    if (!self.handed.wait_for(lock, kIdleTime, [&] { return self.work || self.reserved; }))
        std::erase(m_state.waiters, &self);
    self.handed.wait(lock, [&] { return self.work || !self.reserved; });
    lock.unlock();
    if (self.work)
        pthread_setname_np(pthread_self(), name);
    return std::move(self.work);
}

} // namespace platform
