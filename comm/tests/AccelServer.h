#pragma once

// The reference accelerator server (bin/vxaccel) run for a test with its own
// configuration file in the test's state root; stopped when the object goes.

#include <cstdint>
#include <string>

class AccelServer {
public:
    explicit AccelServer(const std::string& configText);
    ~AccelServer();
    AccelServer(const AccelServer&) = delete;
    AccelServer& operator=(const AccelServer&) = delete;

    // The port it listens on, 0 when it did not start (its stderr then says why).
    uint16_t Port() const { return m_port; }
    std::string ErrorOutput() const;

private:
    std::string m_dir;
    int m_pid = 0;
    uint16_t m_port = 0;
};
