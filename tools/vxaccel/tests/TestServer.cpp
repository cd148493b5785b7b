/*
 * Runs a Server on a thread of its own and gathers what it writes through two Log sinks, one for
 * the log and one for statistics, into two vectors guarded by one mutex. Each new line wakes the
 * waiters, which search the whole vector again, so a line that came before the wait began still
 * counts.
 */
#include "tools/vxaccel/tests/TestServer.h"

#include <algorithm>
#include <chrono>

namespace vxaccel::test {

TestServer::TestServer(std::string_view configText) {
    const auto collect = [this](std::vector<std::string>& lines) {
        return Log([this, &lines](const std::string& line) {
            const std::lock_guard lock(m_mutex);
            lines.push_back(line);
            m_changed.notify_all();
        });
    };
    m_server = std::make_unique<Server>(ParseConfig(configText), collect(m_lines), collect(m_stats));
    m_thread = std::thread([this] { m_server->Run(); });
}

TestServer::~TestServer() {
    // The join below returns only once Run has returned, so Stop has to come first. Destroying a
    // thread that is still joinable would end the process.
    m_server->Stop();
    m_thread.join();
}

bool TestServer::Holds(const std::vector<std::string>& lines, std::string_view text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

bool TestServer::WaitForLog(std::string_view text) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return Holds(m_lines, text); });
}

std::string TestServer::WaitForStats(std::string_view text) {
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, std::chrono::seconds(60), [&] { return Holds(m_stats, text); })) {
        return {};
    }
    return *std::find_if(m_stats.begin(), m_stats.end(),
                         [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

std::vector<std::string> TestServer::LogLines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

} // namespace vxaccel::test
