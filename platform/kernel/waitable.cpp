#include "kernel/waitable.h"

#include "kernel/thread.h"

#include <algorithm>
#include <iterator>

namespace platform {

// Waiters hold references to what they wait on, so none is left here.
Waitable::~Waitable() = default;

bool Waitable::Acquire(Thread&) {
    return false;
}

void Waitable::WakeWaiters() {
    if (WakesOneWaiter()) {
        PassWakeOn(nullptr);
        return;
    }
    WakeEveryWaiter();
}

void Waitable::WakeEveryWaiter() {
    for (Thread* waiter : m_waiters)
        waiter->Wake();
}

// Only after `from`, never round to the start: two waiters for all that
// cannot take the object would otherwise hand the wake back and forth. A
// suspended waiter checks again when it is resumed.
void Waitable::PassWakeOn(const Thread* from) {
    auto it = m_waiters.begin();
    if (from)
        it = std::next(std::find(it, m_waiters.end(), from));
    for (; it < m_waiters.end(); ++it) {
        Thread& waiter = **it;
        if (waiter.SuspendCount() == 0 && IsSignalled(waiter)) {
            waiter.Wake();
            return;
        }
    }
}

} // namespace platform
