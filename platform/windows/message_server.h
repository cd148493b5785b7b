#pragma once

// Receives the messages that the user's other processes post and send to this
// process's windows: a thread listening on the process's socket in the window
// directory. Only peers running as the same user are accepted.

#include "windows/unique_fd.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <unordered_map>

namespace platform {

class MessageServer {
public:
    static MessageServer& Instance();

    // Starts listening at `path`, once per process; false when the socket
    // cannot be made (the process's windows then get no messages from others).
    bool Start(const std::filesystem::path& path);

private:
    void Run();
    void Accept();
    void Receive(int fd);
    void Drop(int fd);

    std::mutex m_mutex;
    pid_t m_startedBy = 0;
    UniqueFd m_listener;
    UniqueFd m_epoll;
    // Shared with the completions of sent messages, which reply on them.
    std::unordered_map<int, std::shared_ptr<UniqueFd>> m_connections;
};

} // namespace platform
