#pragma once

#include "tools/vxaccel/Server.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vxaccel::test {

// A server in this process, configured from a configuration text, serving on its own thread, with
// its log and statistics lines collected.
class TestServer {
public:
    explicit TestServer(std::string_view configText);
    ~TestServer();

    std::uint16_t Port() const { return m_server->Port(); }
    std::uint16_t Port(Protocol protocol) const { return m_server->Port(protocol); }

    // Waits, within a generous bound, until a log line contains `text`.
    bool WaitForLog(std::string_view text);
    std::vector<std::string> LogLines() const;
    // Waits, within a generous bound, for a statistics line that contains `text`, and gives it (empty
    // when none came).
    std::string WaitForStats(std::string_view text);

private:
    static bool Holds(const std::vector<std::string>& lines, std::string_view text);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_stats;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
};

} // namespace vxaccel::test
