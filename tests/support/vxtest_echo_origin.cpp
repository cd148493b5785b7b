/*
 * Runs the echo server script as a child process and learns its port from a file that the script
 * is told to make in a fresh folder.
 */
#include "tests/support/vxtest_echo_origin.h"

#include "tests/support/vxtest.h"

#include <fstream>

namespace vxtest {

namespace fs = std::filesystem;

namespace {

fs::path NewFolder() {
    const fs::path folder = NewStatePath("echo-origin");
    fs::create_directories(folder);
    return folder;
}

} // namespace

EchoOrigin::EchoOrigin()
    : m_folder(NewFolder()),
      m_process({"python3", std::string(VX_SOURCE_DIR) + "/tests/support/echo_origin.py", "--port-file",
                 (m_folder / "port").string()}) {
    // When the script ends without making the file, m_port stays 0.
    if (m_process.WaitForFile(m_folder / "port"))
        std::ifstream(m_folder / "port") >> m_port;
}

EchoOrigin::~EchoOrigin() {
    m_process.Stop();
}

std::string EchoOrigin::Authority() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

} // namespace vxtest
