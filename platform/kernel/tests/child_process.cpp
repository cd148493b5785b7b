/*
 * Runs the helper as a second process and talks to it through two pipes. The constructor spawns it
 * and keeps the parent's ends, and ReadLine cuts its output into lines through m_buffer. Kill and
 * Finish each reap the child and set m_pid to -1, so that the Kill in the destructor then does
 * nothing.
 */
#include "child_process.h"

#include "tests/support/vxtest.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kerneltest {

ChildProcess::ChildProcess(const std::vector<std::string>& arguments) {
    int input[2];
    int output[2];
    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold the
    // writing end of its own input open and never see it close. The copies made by dup2 as 0 and 1
    // don't carry the flag.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);

    const std::string program = vxtest::BinDir() + "/kernel_test_helper";
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
    if (rc != 0)
        throw std::runtime_error("cannot start " + program);
}

ChildProcess::~ChildProcess() {
    Kill();
    ::close(m_input);
    ::close(m_output);
}

std::string ChildProcess::ReadLine(int timeoutMs) {
    for (;;) {
        const auto end = m_buffer.find('\n');
        if (end != std::string::npos) {
            // What follows the newline stays for the next call: "0\n12" returns "0" and leaves
            // "12".
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 1);
            return line;
        }
        pollfd ready{m_output, POLLIN, 0};
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return {};
        char chunk[256];
        const ssize_t got = ::read(m_output, chunk, sizeof chunk);
        if (got <= 0)
            return {};
        m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

void ChildProcess::Kill() {
    if (m_pid < 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// Closing the input ends a helper that holds until then, so the waitpid below can return.
int ChildProcess::Finish() {
    ::close(m_input);
    // The destructor closes m_input again; -1 keeps it from closing a descriptor that has reused
    // the number.
    m_input = -1;
    int status = 0;
    const pid_t pid = m_pid;
    m_pid = -1;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace kerneltest
