#pragma once

// POSIX threads whose platform thread has ended wait here a while for the
// next one to run, so that a thread per accepted connection does not pay for
// a POSIX thread's start and end (the system call, a fresh stack mapped and
// later given back with a flush of every processor's address cache).

#include <platform/types.h>

#include <functional>
#include <memory>

namespace platform {

class Thread;

// The name an idle thread carries (its comm in /proc) until it runs again.
inline constexpr char kIdleThreadName[] = "vx idle";

// What a POSIX thread runs as one platform thread.
struct ThreadWork {
    std::shared_ptr<Thread> thread;
    std::function<DWORD()> routine;
};

class IdleThreads {
public:
    static IdleThreads& Instance();

    // Hands work to an idle thread, giving its record the thread's id; false
    // (work left as it was) when none waits. Work for a thread made
    // suspended goes to an idle thread that is only woken when the record is
    // first resumed (or terminated): waking it at once would only have it
    // park again until then, a second hand-over on the way of each
    // connection's worker.
    bool Hand(std::unique_ptr<ThreadWork>& work);
    // Called by a thread whose work has ended: the next work, or null when
    // none came within the idle time or enough threads wait already.
    std::unique_ptr<ThreadWork> WaitForNext();

private:
    struct State;
    IdleThreads();
    State& m_state;
};

} // namespace platform
