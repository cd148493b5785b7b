#include "tools/vxaccel/tests/TestServer.h"

#include <chrono>

namespace vxaccel::test {

TestServer::TestServer(std::string_view configText) {
    server_ = std::make_unique<Server>(ParseConfig(configText), Log([this](const std::string& line) {
                                           const std::lock_guard lock(mutex_);
                                           lines_.push_back(line);
                                           changed_.notify_all();
                                       }));
    thread_ = std::thread([this] { server_->Run(); });
}

TestServer::~TestServer() {
    server_->Stop();
    thread_.join();
}

bool TestServer::WaitForLog(std::string_view text) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] {
        for (const auto& line : lines_) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    });
}

std::vector<std::string> TestServer::LogLines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

} // namespace vxaccel::test
