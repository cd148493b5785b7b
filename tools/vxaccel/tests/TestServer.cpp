#include "tools/vxaccel/tests/TestServer.h"

#include <chrono>

namespace vxaccel::test {

TestServer::TestServer(std::string_view configText) {
    m_server = std::make_unique<Server>(ParseConfig(configText), Log([this](const std::string& line) {
                                            const std::lock_guard lock(m_mutex);
                                            m_lines.push_back(line);
                                            m_changed.notify_all();
                                        }));
    m_thread = std::thread([this] { m_server->Run(); });
}

TestServer::~TestServer() {
    m_server->Stop();
    m_thread.join();
}

bool TestServer::WaitForLog(std::string_view text) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
        for (const auto& line : m_lines) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    });
}

std::vector<std::string> TestServer::LogLines() const {
    const std::lock_guard lock(m_mutex);
    return m_lines;
}

} // namespace vxaccel::test
