#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace kerneltest {

// The helper program kernel_test_helper run as a real second process, with
// pipes to its standard input and output.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // Kills the child if it still runs and reaps it.
    ~ChildProcess();

    // The next line of its output, waiting at most timeoutMs; empty when none came.
    std::string ReadLine(int timeoutMs = 30000);
    // Kills it with SIGKILL and waits for its end, as a crash would end it.
    void Kill();
    // Closes its input and returns its exit status (-1 when it did not exit).
    int Finish();

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_buffer;
};

} // namespace kerneltest
