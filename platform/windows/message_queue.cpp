/*
 * Keeps one thread's posted messages, sent messages, quit request and timers under one mutex, and
 * mirrors their state in descriptors and events that can be waited on. Each change to them ends in
 * SignalLocked, which updates those signals and wakes the owner unless the owner itself was taking
 * something. The owner clears the wake, looks for work and only then sleeps in Wait; in another
 * order it could miss a change. After Close, Post and Send refuse new messages.
 */
#include "windows/message_queue.h"

#include "kernel/termination.h"

#include <platform/kernel.h>

#include <algorithm>
#include <climits>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <system_error>

namespace platform {
namespace {

UniqueFd MakeEventFd() {
    // Non-blocking, so that Lower returns at once when the counter is already zero.
    UniqueFd fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!fd.Valid())
        throw std::system_error(errno, std::generic_category(), "eventfd");
    return fd;
}

void Raise(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
}

// One read sets the counter back to zero, however many times it was raised.
void Lower(int fd) {
    uint64_t count = 0;
    [[maybe_unused]] auto n = ::read(fd, &count, sizeof count);
}

// Brings a signal in line with a state, touching it only on a change.
template <class Raise, class Lower> void Follow(bool state, bool& signalled, Raise raise, Lower lower) {
    if (state != signalled) {
        state ? raise() : lower();
        signalled = state;
    }
}

int TimeoutMs(std::optional<MessageQueue::Clock::time_point> deadline) {
    if (!deadline)
        return -1;
    const auto left = *deadline - MessageQueue::Clock::now();
    if (left <= MessageQueue::Clock::duration::zero())
        return 0;
    // Rounded up: with 0.4 ms left, rounding down would give 0 and the caller would spin until the
    // deadline. The cap at INT_MAX, about 24.8 days, can only end a wait early, and the waiting
    // loops then look again.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return static_cast<int>(std::min<int64_t>(ms, INT_MAX));
}

} // namespace

MessageQueue::MessageQueue(DWORD threadId)
    : m_threadId(threadId), m_wakeFd(MakeEventFd()), m_inputFd(MakeEventFd()),
      m_timerFd(::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)),
      m_pollFd(::epoll_create1(EPOLL_CLOEXEC)), m_postedEvent(Event::Create(true, false)),
      m_sentEvent(Event::Create(true, false)) {
    if (!m_timerFd.Valid() || !m_pollFd.Valid())
        throw std::system_error(errno, std::generic_category(), "message queue descriptors");
    // The poll descriptor covers input and timers only. The wake descriptor is left out because it
    // also rises for changes that leave nothing to take, such as a killed timer.
    for (int fd : {m_inputFd.Get(), m_timerFd.Get()}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(m_pollFd.Get(), EPOLL_CTL_ADD, fd, &ev) != 0)
            throw std::system_error(errno, std::generic_category(), "epoll_ctl");
    }
}

MessageQueue::~MessageQueue() = default;

// Timers are not counted, as the timer descriptor reports them separately.
bool MessageQueue::HasInputLocked() const {
    return !m_posted.empty() || !m_sent.empty() || m_quitCode;
}

// Keeps the input descriptor readable exactly while input waits and the
// timer descriptor set for the earliest timer; then wakes the owner.
void MessageQueue::SignalLocked(ByOwnerTaking byOwnerTaking) {
    Follow(
        HasInputLocked(), m_inputSignalled, [&] { Raise(m_inputFd.Get()); }, [&] { Lower(m_inputFd.Get()); });
    Follow(
        !m_posted.empty() || m_quitCode.has_value(), m_postedSignalled, [&] { m_postedEvent->Set(); },
        [&] { m_postedEvent->Reset(); });
    Follow(
        !m_sent.empty(), m_sentSignalled, [&] { m_sentEvent->Set(); }, [&] { m_sentEvent->Reset(); });
    FollowTimersLocked();
    // An owner that is taking a message is awake already; a wake would only make its next Wait
    // return for nothing.
    if (byOwnerTaking == ByOwnerTaking::No)
        Wake();
}

// Most changes are messages: the descriptor, already set for the same
// earliest timer (or disarmed), stays as it is.
void MessageQueue::FollowTimersLocked() {
    std::optional<Clock::time_point> due;
    if (!m_timers.empty())
        due = std::min_element(m_timers.begin(), m_timers.end(), [](const Timer& a, const Timer& b) {
                  return a.due < b.due;
              })->due;
    if (due == m_timerFdDue)
        return;
    // Left all zero, this disarms the timer, which is what an empty timer list needs.
    itimerspec spec{};
    if (due) {
        // The due time is passed as an absolute time, so Clock has to count from the same start as
        // CLOCK_MONOTONIC. A due time of 12.5 s becomes 12 seconds and 500000000 nanoseconds.
        const auto sinceEpoch = due->time_since_epoch();
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
        spec.it_value.tv_sec = secs.count();
        spec.it_value.tv_nsec =
            std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch - secs).count();
        if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0)
            spec.it_value.tv_nsec = 1; // zero would disarm
    }
    ::timerfd_settime(m_timerFd.Get(), TFD_TIMER_ABSTIME, &spec, nullptr);
    m_timerFdDue = due;
}

bool MessageQueue::Post(const MSG& msg) {
    std::lock_guard lock(m_mutex);
    if (m_closed) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    // The limit holds for posted messages only; Send has none.
    if (m_posted.size() >= kMaxPosted) {
        SetLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    m_posted.push_back(msg);
    SignalLocked();
    return true;
}

bool MessageQueue::Send(std::shared_ptr<SentMessage> sent) {
    std::lock_guard lock(m_mutex);
    // Checked under the lock that Close takes, so a message is either refused here or, if still
    // untaken, among those that Close returns. No sender is left waiting on a message that slipped
    // in between.
    if (m_closed) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    m_sent.push_back(std::move(sent));
    SignalLocked();
    return true;
}

void MessageQueue::PostQuit(int exitCode) {
    std::lock_guard lock(m_mutex);
    // There is one quit request, not a queue of them: a second call before it is taken replaces
    // the exit code.
    m_quitCode = exitCode;
    SignalLocked();
}

// A waker that finds the flag raised leaves the descriptor to the one that
// raised it, which writes after raising the flag; the owner's ClearWake may
// then find nothing to read and the write come after it, which costs one
// wake-up that finds nothing, never a lost one.
void MessageQueue::Wake() {
    if (!m_wakeRaised.exchange(true))
        Raise(m_wakeFd.Get());
}

std::shared_ptr<SentMessage> MessageQueue::TakeSent() {
    std::lock_guard lock(m_mutex);
    if (m_sent.empty())
        return nullptr;
    auto sent = std::move(m_sent.front());
    m_sent.pop_front();
    SignalLocked(ByOwnerTaking::Yes);
    return sent;
}

std::optional<MSG> MessageQueue::TakePosted(const MessageFilter& filter, bool remove) {
    std::lock_guard lock(m_mutex);
    // The oldest message that matches is taken, even from behind others that do not; those keep
    // their order.
    const auto it = std::find_if(m_posted.begin(), m_posted.end(),
                                 [&](const MSG& m) { return filter.Matches(m.hwnd, m.message); });
    if (it == m_posted.end())
        return std::nullopt;
    const MSG msg = *it;
    if (remove) {
        m_posted.erase(it);
        SignalLocked(ByOwnerTaking::Yes);
    }
    return msg;
}

std::optional<MSG> MessageQueue::TakeQuit(bool remove) {
    std::lock_guard lock(m_mutex);
    if (!m_quitCode)
        return std::nullopt;
    MSG msg{};
    msg.message = WM_QUIT;
    // Widened with its sign, so an exit code of -1 is still -1 when the receiver casts wParam back
    // to int.
    msg.wParam = static_cast<WPARAM>(static_cast<LONG_PTR>(*m_quitCode));
    msg.time = GetTickCount();
    if (remove) {
        m_quitCode.reset();
        SignalLocked(ByOwnerTaking::Yes);
    }
    return msg;
}

std::optional<MSG> MessageQueue::TakeDueTimer(const MessageFilter& filter, bool remove) {
    std::lock_guard lock(m_mutex);
    const auto now = Clock::now();
    // Timers are tried in the order of the list, not by due time, so of two due timers the one set
    // first wins.
    for (Timer& timer : m_timers) {
        if (timer.due > now || !filter.Matches(timer.hwnd, WM_TIMER))
            continue;
        MSG msg{};
        msg.hwnd = timer.hwnd;
        msg.message = WM_TIMER;
        msg.wParam = timer.id;
        msg.lParam = reinterpret_cast<LPARAM>(timer.proc);
        msg.time = GetTickCount();
        if (remove) {
            // The next due time counts from now, so missed ticks do not pile up: a 100 ms timer
            // due at 100 and taken at 450 is next due at 550. When not removed, the timer stays
            // due and is found again.
            timer.due = now + std::chrono::milliseconds(timer.interval);
            SignalLocked(ByOwnerTaking::Yes);
        }
        return msg;
    }
    return std::nullopt;
}

std::optional<MessageQueue::Clock::time_point> MessageQueue::NextTimerDue(const MessageFilter& filter) const {
    std::lock_guard lock(m_mutex);
    std::optional<Clock::time_point> next;
    for (const Timer& timer : m_timers)
        if (filter.Matches(timer.hwnd, WM_TIMER) && (!next || timer.due < *next))
            next = timer.due;
    // May lie in the past, in which case Wait does not sleep.
    return next;
}

DWORD MessageQueue::Status() const {
    std::lock_guard lock(m_mutex);
    DWORD status = 0;
    if (!m_posted.empty() || m_quitCode)
        status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    if (!m_sent.empty())
        status |= QS_SENDMESSAGE;
    const auto now = Clock::now();
    // Worked out from the clock at each call, since a timer that falls due changes nothing in the
    // queue.
    if (std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.due <= now; }))
        status |= QS_TIMER;
    return status;
}

void MessageQueue::ClearWake() {
    // The flag is lowered before the descriptor is read. The other way round, a Wake between the
    // two steps would find the flag still up and write nothing, and its wake-up would be lost.
    if (m_wakeRaised.exchange(false))
        Lower(m_wakeFd.Get());
}

MessageQueue::WaitEnd MessageQueue::Wait(std::optional<Clock::time_point> deadline, int extraFd) {
    pollfd fds[2] = {{m_wakeFd.Get(), POLLIN, 0}, {extraFd, POLLIN, 0}};
    const int n = PollUnlessTerminated(fds, extraFd >= 0 ? 2 : 1, TimeoutMs(deadline));
    if (n < 0 && errno == ECANCELED)
        return WaitEnd::Terminated;
    // A time-out, a wake and a failed poll other than termination all give Changed, so the caller
    // must look at the queue and the clock again. A hang-up or error on extraFd counts as ready,
    // so that its reader gets to see it.
    return n > 0 && extraFd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) ? WaitEnd::FdReady
                                                                                    : WaitEnd::Changed;
}

// A timer is known by window and id together, so two windows may use the same id. The caller must
// hold m_mutex, also while it uses the iterator.
std::vector<MessageQueue::Timer>::iterator MessageQueue::FindTimerLocked(HWND hwnd, UINT_PTR id) {
    return std::find_if(m_timers.begin(), m_timers.end(),
                        [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
}

void MessageQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT interval, TIMERPROC proc) {
    std::lock_guard lock(m_mutex);
    const Timer timer{hwnd, id, interval, proc, Clock::now() + std::chrono::milliseconds(interval)};
    // Setting an existing timer again replaces its interval and callback, and starts a full
    // interval from now.
    const auto it = FindTimerLocked(hwnd, id);
    if (it != m_timers.end())
        *it = timer;
    else
        m_timers.push_back(timer);
    SignalLocked();
}

bool MessageQueue::KillTimer(HWND hwnd, UINT_PTR id) {
    std::lock_guard lock(m_mutex);
    const auto it = FindTimerLocked(hwnd, id);
    if (it == m_timers.end())
        return false;
    // WM_TIMER messages are made only when taken and are not stored in m_posted, so removing the
    // timer leaves no message of it behind in the queue.
    m_timers.erase(it);
    SignalLocked();
    return true;
}

bool MessageQueue::HasTimer(HWND hwnd, UINT_PTR id, TIMERPROC proc) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) {
        // A null proc matches a timer with whatever callback.
        return t.hwnd == hwnd && t.id == id && (!proc || t.proc == proc);
    });
}

void MessageQueue::RemoveWindow(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    // Messages sent to the window stay in m_sent, because their senders wait for an answer;
    // AnswerSentMessages completes them with an error once the window is gone.
    std::erase_if(m_posted, [&](const MSG& m) { return m.hwnd == hwnd; });
    std::erase_if(m_timers, [&](const Timer& t) { return t.hwnd == hwnd; });
    SignalLocked();
}

std::vector<std::shared_ptr<SentMessage>> MessageQueue::Close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    // The caller must complete these messages, as their senders may still be waiting. They are
    // returned rather than completed here, so no callback runs under this queue's lock.
    std::vector<std::shared_ptr<SentMessage>> pending(m_sent.begin(), m_sent.end());
    m_sent.clear();
    m_posted.clear();
    m_timers.clear();
    SignalLocked();
    return pending;
}

} // namespace platform
