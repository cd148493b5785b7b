/*
 * Lets blocking calls notice that their thread was terminated. The two queries read the calling
 * thread's record under the kernel lock; PollUnlessTerminated uses both, testing the mark before
 * each poll and sleeping on the thread's descriptor beside the caller's.
 */
#include "kernel/termination.h"

#include "kernel/kernel_lock.h"
#include "kernel/thread.h"

#include <cerrno>
#include <chrono>
#include <vector>

namespace platform {

bool CurrentThreadTerminated() {
    const auto self = CurrentThreadRef();
    KernelLock lock(KernelMutex());
    return self->Terminated();
}

int CurrentThreadTerminationFd() {
    const auto self = CurrentThreadRef();
    KernelLock lock(KernelMutex());
    return self->TerminationFd();
}

int PollUnlessTerminated(struct pollfd* fds, nfds_t count, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const int terminationFd = CurrentThreadTerminationFd();
    std::vector<pollfd> all(fds, fds + count);
    // poll ignores an entry whose descriptor is -1; the mark is then seen only before a poll
    // starts.
    all.push_back({terminationFd, POLLIN, 0});
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (CurrentThreadTerminated()) {
            errno = ECANCELED;
            return -1;
        }
        int remaining = timeoutMs;
        if (timeoutMs > 0) {
            // Rounded up, so that 0.4 ms left becomes 1 ms and not an early timeout. A negative
            // timeout skips this and waits without limit.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            remaining = static_cast<int>(std::max<decltype(left)>(left, 0));
        }
        const int ready = ::poll(all.data(), all.size(), remaining);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready > 0 && all.back().revents) {
            errno = ECANCELED;
            return -1;
        }
        for (nfds_t i = 0; i < count; ++i)
            fds[i].revents = all[i].revents;
        return ready;
    }
}

} // namespace platform
