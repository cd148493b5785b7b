/*
 * Starts a program with pipes on its three standard streams and keeps its output for the test. A
 * reader thread runs Collect, which appends to m_output and m_error under m_mutex and signals
 * m_changed; the waits for text sleep on that signal. The end of the process is taken up in Reap
 * alone, which stores the status once, and Ended, Wait, Stop and Kill all go through it.
 */
#include "tests/support/vxtest_child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

extern char** environ;

namespace vxtest {

namespace {

std::string NameOf(std::string_view variable) {
    return std::string(variable.substr(0, variable.find('=')));
}

// The test's environment with the child's changes.
std::vector<std::string> ChildVariables(const ChildEnvironment& environment) {
    // Names to leave out of the inherited list: those unset, and those set anew, which would
    // otherwise appear twice with two values.
    std::vector<std::string> left = environment.unset;
    for (const std::string& variable : environment.set)
        left.push_back(NameOf(variable));
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable)
        if (std::find(left.begin(), left.end(), NameOf(*variable)) == left.end())
            variables.emplace_back(*variable);
    variables.insert(variables.end(), environment.set.begin(), environment.set.end());
    return variables;
}

// The pointers lead into the strings of texts, which must therefore stay alive and unchanged until
// the program is started.
std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

void CloseFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    // The -1 makes a second call harmless, as when the destructor follows CloseInput.
    fd = -1;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> command, const ChildEnvironment& environment) {
    int input[2], output[2], error[2];
    // Close-on-exec keeps the pipe ends out of other children; a write end held there would keep
    // the reader from seeing the end of the output.
    if (::pipe2(input, O_CLOEXEC) != 0)
        return;
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return;
    }
    if (::pipe2(error, O_CLOEXEC) != 0) {
        for (int fd : {input[0], input[1], output[0], output[1]})
            ::close(fd);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not inherit close-on-exec, so the child keeps 0, 1 and 2 and
    // loses the original ends.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);
    std::vector<std::string> variables = ChildVariables(environment);
    const std::vector<char*> argv = NullTerminated(command);
    const std::vector<char*> envp = NullTerminated(variables);
    pid_t pid = 0;
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends must be closed here: while this process held a write end itself, the reader
    // would never meet the end of the stream.
    for (int fd : {input[0], output[1], error[1]})
        ::close(fd);
    m_input = input[1];
    if (spawned != 0) {
        for (int fd : {output[0], error[0]})
            ::close(fd);
        // No reader thread will run, so this lets waits for text return at once.
        m_outputsClosed = true;
        return;
    }
    m_pid = pid;
    // Readable once the child has ended, so a bounded wait for its end is one
    // poll (-1 where the kernel has no pidfd: waits then ask again and again).
    m_pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    m_reader = std::thread([this, outputFd = output[0], errorFd = error[0]] { Collect(outputFd, errorFd); });
}

ChildProcess::~ChildProcess() {
    // The child must end before the join, as its open streams keep the reader running.
    Kill();
    if (m_reader.joinable())
        m_reader.join();
    CloseFd(m_input);
    CloseFd(m_pidFd);
}

void ChildProcess::Collect(int outputFd, int errorFd) {
    // Both streams are polled together, so a child that fills one pipe is not stuck while the
    // other is being read.
    pollfd streams[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    std::string* const texts[2] = {&m_output, &m_error};
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (::poll(streams, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a hang-up without data also has to reach read,
            // which then returns 0.
            if (streams[i].fd < 0 || !streams[i].revents)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(streams[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(streams[i].fd);
                // poll skips negative descriptors, and the loop ends when both are -1.
                streams[i].fd = -1;
                continue;
            }
            const std::lock_guard lock(m_mutex);
            texts[i]->append(buffer, static_cast<size_t>(n));
            m_changed.notify_all();
        }
    }
    for (pollfd& stream : streams)
        CloseFd(stream.fd);
    const std::lock_guard lock(m_mutex);
    m_outputsClosed = true;
    m_changed.notify_all();
}

bool ChildProcess::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    // Once both streams are closed no more text can come, so the wait ends early; the condition is
    // then asked again, as the last bytes may have met it.
    m_changed.wait_for(lock, bound, [&] { return condition() || m_outputsClosed; });
    return condition();
}

std::string ChildProcess::ReadLine(std::chrono::milliseconds bound) {
    size_t end = std::string::npos;
    if (!WaitFor([&] { return (end = m_output.find('\n', m_lineStart)) != std::string::npos; }, bound))
        return {};
    const std::lock_guard lock(m_mutex);
    // The lock was released after the search, but end still holds because Collect only appends.
    // With "a\nbc\n" the first call finds end 1, returns "a" and sets m_lineStart to 2; the second
    // returns "bc".
    std::string line = m_output.substr(m_lineStart, end - m_lineStart);
    m_lineStart = end + 1;
    return line;
}

bool ChildProcess::WaitForOutput(std::string_view text, std::chrono::milliseconds bound) {
    return WaitFor([&] { return m_output.find(text) != std::string::npos; }, bound);
}

bool ChildProcess::WaitForError(std::string_view text, std::chrono::milliseconds bound) {
    return WaitFor([&] { return m_error.find(text) != std::string::npos; }, bound);
}

bool ChildProcess::WaitForFile(const std::filesystem::path& path, std::chrono::milliseconds bound) {
    Eventually([&] { return std::filesystem::exists(path) || Ended(); }, bound);
    // Asked again because the process may have written the file just before it ended.
    return std::filesystem::exists(path);
}

std::string ChildProcess::Output() const {
    const std::lock_guard lock(m_mutex);
    return m_output;
}

std::string ChildProcess::ErrorOutput() const {
    const std::lock_guard lock(m_mutex);
    return m_error;
}

bool ChildProcess::WriteInput(std::string_view text) {
    while (!text.empty() && m_input >= 0) {
        const ssize_t written = ::write(m_input, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        // A pipe may take just part of the text; the rest goes in the next round.
        text.remove_prefix(static_cast<size_t>(written));
    }
    return text.empty();
}

void ChildProcess::CloseInput() {
    CloseFd(m_input);
}

int ChildProcess::Finish(std::chrono::milliseconds bound) {
    // The end of its input lets a program that reads until then finish.
    CloseInput();
    return Wait(bound);
}

bool ChildProcess::Reap(int flags) {
    // waitpid gives the status of a child once, so later calls use the stored one.
    if (m_status)
        return true;
    if (m_pid <= 0)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, flags) != m_pid)
        return false;
    // A signal gives 128 plus its number, as in a shell: SIGTERM (15) gives 143.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // Whatever it wrote last is in the pipes: read to their end (a process
    // it started may still hold them, so not for ever).
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, kPatience, [this] { return m_outputsClosed; });
    return true;
}

bool ChildProcess::Ended() {
    return Reap(WNOHANG);
}

int ChildProcess::Wait(std::chrono::milliseconds bound) {
    if (m_pid <= 0)
        return -1;
    if (m_pidFd >= 0) {
        pollfd ended{m_pidFd, POLLIN, 0};
        // poll takes an int, so a longer bound is cut to the largest one.
        const auto milliseconds = std::min<std::chrono::milliseconds::rep>(bound.count(), INT32_MAX);
        if (!m_status && ::poll(&ended, 1, static_cast<int>(milliseconds)) == 1)
            Reap(0);
    } else {
        Eventually([this] { return Ended(); }, bound);
    }
    // -1 when the process has not ended within the bound.
    return m_status.value_or(-1);
}

int ChildProcess::Stop(std::chrono::milliseconds bound) {
    // Asking Ended first avoids a signal to a process already reaped, whose number the system may
    // have given to another.
    if (!Ended() && m_pid > 0)
        ::kill(m_pid, SIGTERM);
    const int status = Wait(bound);
    if (status == -1)
        Kill();
    // Still -1 when SIGTERM was not enough, although Kill has ended the process by now.
    return status;
}

void ChildProcess::Kill() {
    if (m_pid <= 0 || Ended())
        return;
    ::kill(m_pid, SIGKILL);
    // Waits without a bound, since a process cannot catch or ignore SIGKILL.
    Reap(0);
}

std::string FindProgram(const std::string& name) {
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH often lacks the sbin folders for ordinary users; coming last, they never override a
    // program found in PATH.
    folders += ":/usr/local/sbin:/usr/sbin:/sbin";
    for (size_t start = 0; start <= folders.size();) {
        // The last folder has no colon after it, so its end is the end of the text; start then
        // passes the size and the loop ends.
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0)
            return folder + "/" + name;
        start = end + 1;
    }
    return name;
}

ProgramResult RunProgram(std::vector<std::string> command, const ChildEnvironment& environment,
                         std::chrono::milliseconds bound) {
    ChildProcess child(std::move(command), environment);
    const int status = child.Finish(bound);
    // A program that outlasted the bound is ended here, which also lets its last output be
    // collected before it is copied; status stays -1.
    child.Kill();
    return {status, child.Output(), child.ErrorOutput()};
}

} // namespace vxtest
