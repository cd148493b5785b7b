#include "tests/support/vxtest_ftp_origin.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_free_port.h"

#include <fstream>

namespace vxtest {

namespace fs = std::filesystem;

namespace {

// The system's Python, where scripts/setup installs pyftpdlib (a Python of
// the user's own, found first in PATH, may lack it).
constexpr const char* kPython = "/usr/bin/python3";

fs::path NewFolder() {
    const fs::path folder = NewStatePath("ftp-origin");
    fs::create_directories(folder);
    return folder;
}

} // namespace

FtpOrigin::FtpOrigin() : m_folder(NewFolder()) {
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        const std::uint16_t port = FreeLoopbackPort();
        m_process = std::make_unique<ChildProcess>(
            std::vector<std::string>{kPython, "-m", "pyftpdlib", "-i", "127.0.0.1", "-p",
                                     std::to_string(port), "-d", m_folder.string()});
        if (m_process->WaitForError(">>> starting FTP server")) {
            m_port = port;
            return;
        }
        m_process->Stop();
        m_problem = m_process->ErrorOutput();
        if (m_problem.find("Address already in use") == std::string::npos)
            break; // another port would not help: not installed, or another fault
    }
}

FtpOrigin::~FtpOrigin() {
    if (m_process)
        m_process->Stop();
}

std::string FtpOrigin::Authority() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

void FtpOrigin::WriteFile(std::string_view path, const std::string& bytes) const {
    const fs::path file = m_folder / fs::path(path).relative_path();
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace vxtest
