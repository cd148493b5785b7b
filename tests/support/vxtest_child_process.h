#pragma once

// A program run as a real second process for a test: its standard input,
// output and error are pipes of the test, and every wait for it is bounded.

#include "tests/support/vxtest_eventually.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vxtest {

// What a child's environment changes from the test process's own.
struct ChildEnvironment {
    std::vector<std::string> unset; // names left out
    std::vector<std::string> set;   // "NAME=value", replacing what the test has
};

class ChildProcess {
public:
    // Starts command[0] (a path, or a name looked up in PATH) with the rest
    // as its arguments. Started() tells whether it could be started.
    explicit ChildProcess(std::vector<std::string> command, const ChildEnvironment& environment = {});
    // Kills the child if it still runs, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }

    // The next line of its standard output that no earlier call took,
    // waiting at most bound; empty when none came.
    std::string ReadLine(std::chrono::milliseconds bound = kPatience);
    // Waits, at most bound, until its standard output or error holds text.
    bool WaitForOutput(std::string_view text, std::chrono::milliseconds bound = kPatience);
    bool WaitForError(std::string_view text, std::chrono::milliseconds bound = kPatience);
    // Waits, at most bound, until the file exists; false at once when the
    // child ends without making it.
    bool WaitForFile(const std::filesystem::path& path, std::chrono::milliseconds bound = kPatience);
    // Everything it wrote so far; all of it once it has ended.
    std::string Output() const;
    std::string ErrorOutput() const;

    // Writes text to its standard input; false when it cannot take it.
    bool WriteInput(std::string_view text);
    // Closes its standard input, as the end of a pipe's writer does.
    void CloseInput();
    // Closes its standard input and waits for its exit status, as Wait.
    int Finish(std::chrono::milliseconds bound = kPatience);
    // Whether it has ended, without waiting.
    bool Ended();
    // Its exit status once it ends within bound: the exit code, or 128 and
    // the signal that ended it; -1 when it still runs.
    int Wait(std::chrono::milliseconds bound = kPatience);
    // Asks it to end (SIGTERM) and waits for its exit status; a child that
    // does not end within bound is killed.
    int Stop(std::chrono::milliseconds bound = kPatience);
    // Ends it at once (SIGKILL), as a crash would, and reaps it.
    void Kill();

private:
    void Collect(int outputFd, int errorFd);
    bool Reap(int flags);
    bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound);

    pid_t m_pid = 0;
    int m_pidFd = -1;
    int m_input = -1;
    std::optional<int> m_status;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    std::string m_error;
    size_t m_lineStart = 0; // of the next line ReadLine gives
    bool m_outputsClosed = false;
    std::thread m_reader;
};

// The path of an installed program: found through PATH, then in the system
// administrator's folders (/usr/sbin, /sbin), which a user's PATH may lack;
// the name itself when it is nowhere (starting it then fails).
std::string FindProgram(const std::string& name);

// A program run to its end.
struct ProgramResult {
    int status; // as ChildProcess::Wait gives it
    std::string out;
    std::string err;
};
// Runs command (as ChildProcess) with its input closed, and waits at most
// bound for its end; one that does not end is killed.
ProgramResult RunProgram(std::vector<std::string> command, const ChildEnvironment& environment = {},
                         std::chrono::milliseconds bound = kPatience);

} // namespace vxtest
