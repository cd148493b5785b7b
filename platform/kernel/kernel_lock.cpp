#include "kernel/kernel_lock.h"

#include "kernel/thread.h"

namespace platform {
namespace {

// A pointer only, so that nothing is left to destroy at a thread's exit.
thread_local KernelLock* t_held = nullptr;

} // namespace

std::mutex& KernelMutex() {
    // Never destroyed: threads still running at exit keep using it.
    static std::mutex& mutex = *new std::mutex;
    return mutex;
}

KernelLock::KernelLock(std::mutex& mutex) : m_lock(mutex) {
    t_held = this;
}

KernelLock::~KernelLock() {
    if (m_lock.owns_lock())
        unlock();
}

void KernelLock::lock() {
    m_lock.lock();
    t_held = this;
}

void KernelLock::unlock() {
    t_held = nullptr;
    m_lock.unlock();
    TellWoken();
}

std::unique_lock<std::mutex>& KernelLock::ForWait() {
    TellWoken();
    return m_lock;
}

KernelLock* KernelLock::HeldHere() {
    return t_held;
}

void KernelLock::WakeOnRelease(std::shared_ptr<Thread> thread, bool byDescriptor) {
    m_woken.push_back({std::move(thread), byDescriptor});
}

void KernelLock::TellWoken() {
    for (const auto& woken : m_woken)
        woken.thread->Notify(woken.byDescriptor);
    m_woken.clear();
}

} // namespace platform
