/*
 * Runs the server as a child process in a numbered directory of its own, which holds the
 * configuration, the port file and the child's output. The constructor returns once the port file
 * exists, the child has ended or 60 seconds have passed; the port stays 0 unless one was read. The
 * destructor stops the child that m_pid still records.
 */
#include "AccelServer.h"

#include "tests/support/vxtest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

AccelServer::AccelServer(const std::string& configText) {
    static int s_nServer = 0;
    const fs::path dir = fs::path(vxtest::StateRoot()) / ("vxaccel-" + std::to_string(++s_nServer));
    fs::create_directories(dir);
    m_dir = dir.string();
    std::ofstream(dir / "vxaccel.conf") << configText;
    std::vector<std::string> arguments = {vxtest::BinDir() + "/vxaccel",   "--config",
                                          (dir / "vxaccel.conf").string(), "--port-file",
                                          (dir / "port").string(),         "--log"};
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // posix_spawn finds the end of argv by this null. The pointers lead into `arguments`, which
    // must stay unchanged until the spawn.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return;
    m_pid = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (fs::exists(dir / "port")) {
            std::ifstream(dir / "port") >> m_port;
            return;
        }
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            // The child has been reaped, so its pid may be given to another process; 0 keeps the
            // destructor from signalling that one.
            m_pid = 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

AccelServer::~AccelServer() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // waitpid gives 0 while the child runs. After 20 seconds SIGKILL follows, and the blocking
    // wait then reaps it.
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string AccelServer::ErrorOutput() const {
    std::ostringstream text;
    text << std::ifstream(fs::path(m_dir) / "stderr").rdbuf();
    return text.str();
}
