#pragma once

#include "kernel/kernel_lock.h"
#include "kernel/waitable.h"

#include <platform/kernel.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class Mutex;

// The record of one thread: made by CreateThread, or on first use for a thread
// the platform did not start (the main thread, std::thread). It lives while its
// thread runs and while handles refer to it; its handle is signalled at the
// thread's real end. Every member but Id needs the kernel lock.
class VXAPI Thread final : public Waitable {
public:
    using Clock = std::chrono::steady_clock;

    explicit Thread(DWORD suspendCount);
    ~Thread() override;

    // Set once by the thread's creator, before the thread runs.
    DWORD Id() const { return m_id; }
    void SetId(DWORD id) { m_id = id; }

    bool IsSignalled(const Thread& waiter) override;

    bool Ended() const { return m_ended; }
    // STILL_ACTIVE until the thread has ended.
    DWORD ExitCode() const { return m_ended ? m_exitCode : STILL_ACTIVE; }
    bool Terminated() const { return m_terminated; }
    DWORD SuspendCount() const { return m_suspendCount; }
    int Priority() const { return m_priority; }
    void SetPriority(int priority) { m_priority = priority; }

    // Marks the thread (once): its blocking calls fail from now on, and
    // exitCode becomes its exit code at its end.
    void Terminate(DWORD exitCode);
    // Both return the previous count.
    DWORD Suspend();
    DWORD Resume();
    // For a record made suspended, before anyone else knows it: start runs
    // (once, kernel lock held) when the record is first resumed to a count
    // of 0 or terminated, and sets its POSIX thread going.
    void DeferStart(std::function<void()> start) { m_deferredStart = std::move(start); }
    // The thread's real end: abandons the mutexes it owns and signals the record.
    void End(DWORD exitCode);

    void AddOwnedMutex(std::shared_ptr<Mutex> mutex);
    void RemoveOwnedMutex(const Mutex* mutex);

    // An event descriptor that becomes readable once the thread is terminated,
    // made on first use; -1 when none can be made.
    int TerminationFd();

    // Called by the thread itself: blocks until Wake, or until the deadline.
    void Park(KernelLock& lock, std::optional<Clock::time_point> deadline);
    // Called by the thread itself: blocks while it is suspended and not terminated.
    void ParkWhileSuspended(KernelLock& lock);
    // Called by the thread itself, kernel lock held, before it releases the
    // lock to poll descriptors: until EndPollPark, Wake makes the returned
    // descriptor readable. -1 when no descriptor can be made.
    int BeginPollPark();
    // Called by the thread itself as soon as its poll returned.
    void EndPollPark() { m_pollParked = false; }
    // Kernel lock held: the thread checks again once the lock is released.
    void Wake();

private:
    friend class KernelLock;
    void Notify(bool byDescriptor);
    void StartIfDeferred();

    DWORD m_id = 0;
    DWORD m_suspendCount;
    bool m_terminated = false;
    DWORD m_terminateCode = 0;
    bool m_ended = false;
    DWORD m_exitCode = STILL_ACTIVE;
    int m_priority = THREAD_PRIORITY_NORMAL;
    int m_terminationFd = -1;
    std::vector<std::shared_ptr<Mutex>> m_ownedMutexes;
    std::function<void()> m_deferredStart;
    std::condition_variable m_wake;
    int m_pollWakeFd = -1;
    std::atomic<bool> m_pollParked{false};
};

// The calling thread's record.
VXAPI std::shared_ptr<Thread> CurrentThreadRef();
inline Thread& CurrentThread() {
    return *CurrentThreadRef();
}

// Makes thread the calling thread's record: the first step of a thread that
// CreateThread started. Until its end, the thread keeps a reference to it.
void AdoptCurrentThread(std::shared_ptr<Thread> thread);

} // namespace platform
