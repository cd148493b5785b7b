#pragma once

// The message queue of one thread: posted messages, messages sent from other
// threads, the quit request and the thread's timers. Other threads add input;
// only the owner takes it. Several signals follow its state: a wake
// descriptor that every change writes (the owner's own waits watch it), a
// poll descriptor readable exactly while input waits (a toolkit's event loop
// watches it), and two kernel events, set while posted and while sent input
// waits, which MsgWaitForMultipleObjects adds to the kernel's wait.

#include "kernel/event.h"
#include "windows/message_filter.h"
#include "windows/sent_message.h"
#include "windows/unique_fd.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class MessageQueue {
public:
    using Clock = std::chrono::steady_clock;

    // The most posted messages a queue holds before PostMessageA fails.
    static constexpr size_t kMaxPosted = 10000;

    explicit MessageQueue(DWORD threadId);
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    DWORD ThreadId() const { return m_threadId; }
    int PollFd() const { return m_pollFd.Get(); }
    // Set while a posted message or the quit request waits, and while a sent
    // message waits.
    std::shared_ptr<Event> PostedEvent() const { return m_postedEvent; }
    std::shared_ptr<Event> SentEvent() const { return m_sentEvent; }

    // Any thread. Each fails with the last error set once the queue is closed
    // or, for Post, full.
    bool Post(const MSG& msg);
    bool Send(std::shared_ptr<SentMessage> sent);
    void PostQuit(int exitCode);
    // Wakes the owner's wait, e.g. when the reply to its sent message came.
    void Wake();

    // Owner thread: taking input.
    std::shared_ptr<SentMessage> TakeSent();
    std::optional<MSG> TakePosted(const MessageFilter& filter, bool remove);
    std::optional<MSG> TakeQuit(bool remove);
    std::optional<MSG> TakeDueTimer(const MessageFilter& filter, bool remove);
    std::optional<Clock::time_point> NextTimerDue(const MessageFilter& filter) const;
    // The QS_ bits of the input that waits now.
    DWORD Status() const;

    // Owner thread: waiting. ClearWake before looking at the queue, then Wait
    // when nothing was found; a change in between ends the wait at once, and
    // so does the thread's termination (TerminateThread).
    enum class WaitEnd { Changed, FdReady, Terminated };
    void ClearWake();
    WaitEnd Wait(std::optional<Clock::time_point> deadline, int extraFd = -1);

    // Timers of the owner thread. SetTimer replaces a timer of the same window
    // and identifier; HasTimer with a null callback matches any callback.
    void SetTimer(HWND hwnd, UINT_PTR id, UINT interval, TIMERPROC proc);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    bool HasTimer(HWND hwnd, UINT_PTR id, TIMERPROC proc) const;

    // Drops the posted messages and timers of a destroyed window.
    void RemoveWindow(HWND hwnd);

    // At the owner's end: refuses further input and hands back the messages
    // still waiting to be sent, so that their senders can be answered.
    std::vector<std::shared_ptr<SentMessage>> Close();

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT interval;
        TIMERPROC proc;
        Clock::time_point due;
    };

    bool HasInputLocked() const;
    // Brings the descriptors and events in line with the queue. A change by
    // the owner taking its input leaves the owner's wake alone: the owner is
    // not waiting then, and looks again before it waits.
    enum class ByOwnerTaking { No, Yes };
    void SignalLocked(ByOwnerTaking byOwnerTaking = ByOwnerTaking::No);
    // Sets m_timerFd for the earliest timer when that has moved.
    void FollowTimersLocked();
    std::vector<Timer>::iterator FindTimerLocked(HWND hwnd, UINT_PTR id);

    const DWORD m_threadId;
    UniqueFd m_wakeFd; // eventfd, counts changes
    // Whether m_wakeFd may be readable: raising it again, or clearing it when
    // it is not, would change nothing.
    std::atomic<bool> m_wakeRaised{false};
    UniqueFd m_inputFd; // eventfd, readable while input waits
    UniqueFd m_timerFd; // timerfd, readable while a timer is due
    UniqueFd m_pollFd;  // epoll over m_inputFd and m_timerFd
    const std::shared_ptr<Event> m_postedEvent;
    const std::shared_ptr<Event> m_sentEvent;

    mutable std::mutex m_mutex;
    std::deque<MSG> m_posted;
    std::deque<std::shared_ptr<SentMessage>> m_sent;
    std::optional<int> m_quitCode;
    std::vector<Timer> m_timers;
    bool m_inputSignalled = false;
    bool m_postedSignalled = false;
    bool m_sentSignalled = false;
    // What m_timerFd is set for: the earliest timer's due time, none while
    // disarmed. A fired timer descriptor stays readable until it is set again.
    std::optional<Clock::time_point> m_timerFdDue;
    bool m_closed = false;
};

} // namespace platform
