#pragma once

// An HTTP origin that answers a POST with exactly the bytes posted (chunked,
// with the Content-Type posted, for a POST to /chunked) and a GET with the
// request line it received (tests/support/echo_origin.py, run by python3), on
// 127.0.0.1 at a port it picks; stopped when the object goes.

#include "tests/support/vxtest_child_process.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vxtest {

class EchoOrigin {
public:
    // Starts it and waits (bounded) until it listens.
    EchoOrigin();
    ~EchoOrigin();
    EchoOrigin(const EchoOrigin&) = delete;
    EchoOrigin& operator=(const EchoOrigin&) = delete;

    // The port it listens on, 0 when it did not start (ErrorOutput says why).
    std::uint16_t Port() const { return m_port; }
    // "127.0.0.1:PORT", as a URL names it.
    std::string Authority() const;
    // Waits, within a generous bound, until it has answered requestLine.
    bool WaitForRequest(std::string_view requestLine) {
        return m_process.WaitForError("request: " + std::string(requestLine) + "\n");
    }
    std::string ErrorOutput() const { return m_process.ErrorOutput(); }

private:
    const std::filesystem::path m_folder;
    ChildProcess m_process;
    std::uint16_t m_port = 0;
};

} // namespace vxtest
