#pragma once

// An anonymous, read-only FTP origin (pyftpdlib, from the system's Python)
// serving a folder of the test's state root on 127.0.0.1 at a port that was
// free, for the system FTP protocol's tests; stopped when the object goes.

#include "tests/support/vxtest_child_process.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace vxtest {

class FtpOrigin {
public:
    // Starts it and waits (bounded) until it listens.
    FtpOrigin();
    ~FtpOrigin();
    FtpOrigin(const FtpOrigin&) = delete;
    FtpOrigin& operator=(const FtpOrigin&) = delete;

    // The port it listens on, 0 when it did not start (Problem() says why).
    std::uint16_t Port() const { return m_port; }
    // "127.0.0.1:PORT", as a URL names it.
    std::string Authority() const;
    const std::string& Problem() const { return m_problem; }

    // Puts a file at path ("/pub/a.txt") in the folder it serves.
    void WriteFile(std::string_view path, const std::string& bytes) const;

private:
    const std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_process;
    std::uint16_t m_port = 0;
    std::string m_problem;
};

} // namespace vxtest
