#include "kernel/thread.h"

#include "kernel/mutex.h"

#include <algorithm>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// Set when the slot is destroyed. Trivially destructible, so it can still be
// read after the thread's other thread-local objects are gone: at exit, a
// static object's destructor may still wait on the main thread.
thread_local bool t_slotGone = false;

// Holds the calling thread's record until the thread ends. A thread that the
// platform did not start ends here, with exit code 0.
struct ThreadSlot {
    std::shared_ptr<Thread> thread;

    ~ThreadSlot() {
        t_slotGone = true;
        if (!thread)
            return;
        KernelLock lock(KernelMutex());
        if (!thread->Ended())
            thread->End(0);
    }
};

thread_local ThreadSlot t_slot;

} // namespace

Thread::Thread(DWORD suspendCount) : m_suspendCount(suspendCount) {}

Thread::~Thread() {
    if (m_terminationFd >= 0)
        ::close(m_terminationFd);
    if (m_pollWakeFd >= 0)
        ::close(m_pollWakeFd);
}

bool Thread::IsSignalled(const Thread&) {
    return m_ended;
}

void Thread::Terminate(DWORD exitCode) {
    if (m_ended || m_terminated)
        return;
    m_terminated = true;
    m_terminateCode = exitCode;
    if (m_terminationFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_terminationFd, &one, sizeof one);
    }
    Wake();
    StartIfDeferred();
}

DWORD Thread::Suspend() {
    return m_suspendCount++;
}

DWORD Thread::Resume() {
    const DWORD previous = m_suspendCount;
    if (m_suspendCount > 0 && --m_suspendCount == 0) {
        Wake();
        StartIfDeferred();
    }
    return previous;
}

void Thread::StartIfDeferred() {
    if (m_deferredStart)
        std::exchange(m_deferredStart, {})();
}

void Thread::End(DWORD exitCode) {
    m_exitCode = m_terminated ? m_terminateCode : exitCode;
    m_ended = true;
    // Moved out first: abandoning a mutex must not change the list under us.
    std::vector<std::shared_ptr<Mutex>> owned = std::move(m_ownedMutexes);
    for (const auto& mutex : owned)
        mutex->AbandonLocked(*this);
    WakeWaiters();
}

void Thread::AddOwnedMutex(std::shared_ptr<Mutex> mutex) {
    m_ownedMutexes.push_back(std::move(mutex));
}

void Thread::RemoveOwnedMutex(const Mutex* mutex) {
    std::erase_if(m_ownedMutexes, [mutex](const auto& owned) { return owned.get() == mutex; });
}

int Thread::TerminationFd() {
    if (m_terminationFd < 0)
        m_terminationFd = ::eventfd(m_terminated ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    return m_terminationFd;
}

void Thread::Park(KernelLock& lock, std::optional<Clock::time_point> deadline) {
    if (deadline)
        m_wake.wait_until(lock.ForWait(), *deadline);
    else
        m_wake.wait(lock.ForWait());
}

void Thread::ParkWhileSuspended(KernelLock& lock) {
    if (m_suspendCount == 0 || m_terminated)
        return;
    m_wake.wait(lock.ForWait(), [this] { return m_suspendCount == 0 || m_terminated; });
}

int Thread::BeginPollPark() {
    if (m_pollWakeFd < 0)
        m_pollWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_pollParked = m_pollWakeFd >= 0;
    return m_pollWakeFd;
}

void Thread::Wake() {
    const bool byDescriptor = m_pollParked.exchange(false);
    if (KernelLock* held = KernelLock::HeldHere())
        held->WakeOnRelease(std::static_pointer_cast<Thread>(shared_from_this()), byDescriptor);
    else
        Notify(byDescriptor);
}

void Thread::Notify(bool byDescriptor) {
    if (byDescriptor) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_pollWakeFd, &one, sizeof one);
    } else {
        m_wake.notify_all();
    }
}

std::shared_ptr<Thread> CurrentThreadRef() {
    const auto newRecord = [] {
        auto thread = std::make_shared<Thread>(0);
        thread->SetId(GetCurrentThreadId());
        return thread;
    };
    // After the slot's end, each call gets a record of its own: enough for the
    // waits of the thread's last moments, which own nothing after them.
    if (t_slotGone)
        return newRecord();
    if (!t_slot.thread)
        t_slot.thread = newRecord();
    return t_slot.thread;
}

void AdoptCurrentThread(std::shared_ptr<Thread> thread) {
    t_slot.thread = std::move(thread);
}

} // namespace platform
