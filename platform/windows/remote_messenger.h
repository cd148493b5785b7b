#pragma once

// Posting and sending to windows of the user's other processes. Posts travel
// over one cached connection per target process, so that they arrive in
// order, and never block: a process that stopped reading makes them fail.
// Each send has a connection of its own and waits for its reply.

#include "windows/message_queue.h"
#include "windows/unique_fd.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>

namespace platform {

class RemoteMessenger {
public:
    // How long SendMessageA waits for another process's window.
    static constexpr DWORD kSendTimeoutMs = 10000;

    static RemoteMessenger& Instance();

    // False with the last error set.
    bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The window procedure's result; nullopt with the last error set
    // (ERROR_TIMEOUT once the deadline passed). `waiter` is the calling
    // thread's queue, whose sent messages are answered meanwhile if `answer`.
    std::optional<LRESULT> Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                MessageQueue::Clock::time_point deadline, MessageQueue& waiter, bool answer);

private:
    std::shared_ptr<UniqueFd> PostConnection(pid_t pid, bool fresh);

    std::mutex m_mutex;
    std::map<pid_t, std::shared_ptr<UniqueFd>> m_posts;
};

} // namespace platform
