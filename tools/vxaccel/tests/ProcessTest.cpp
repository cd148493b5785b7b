// The real program, started with a configuration file as the other tests of the system start it.
#include "tests/support/vxtest.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxaccel::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// bin/vxaccel with its standard output in a file of the test's state root and its diagnostic lines
// collected through a pipe; stopped with SIGTERM. A wrapper (a program and its arguments) may start
// it, as `prlimit` does with other limits.
class ServerProcess {
public:
    explicit ServerProcess(const std::string& configText, std::vector<std::string> extraArguments = {"--log"},
                           std::vector<std::string> wrapper = {})
        : dir_(fs::path(vxtest::StateRoot()) / "vxaccel") {
        fs::create_directories(dir_);
        fs::remove(dir_ / "port"); // of an earlier server in this process
        std::ofstream(dir_ / "vxaccel.conf") << configText;
        std::vector<std::string> arguments = std::move(wrapper);
        for (const std::string& argument :
             {vxtest::BinDir() + "/vxaccel", std::string("--config"), (dir_ / "vxaccel.conf").string(),
              std::string("--port-file"), (dir_ / "port").string()}) {
            arguments.push_back(argument);
        }
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        int errorPipe[2];
        if (pipe2(errorPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe2 failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
        const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(errorPipe[1]);
        if (error != 0) {
            close(errorPipe[0]);
            throw std::runtime_error("cannot start " + arguments[0]);
        }
        reader_ = std::thread([this, fd = errorPipe[0]] { Collect(fd); });
    }

    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
    }

    // The port from the port file, once the program has written it; 0 when it ended instead.
    std::uint16_t WaitForPort() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(dir_ / "port")) {
                return static_cast<std::uint16_t>(std::stoi(ReadFile(dir_ / "port")));
            }
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = 0;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // Waits, within a generous bound, until the diagnostic output contains `text`.
    bool WaitForLog(std::string_view text) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60),
                                 [&] { return stderr_.find(text) != std::string::npos; });
    }

    // The exit status after SIGTERM (or of a program that already ended).
    int Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &status_, 0);
            pid_ = 0;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

    std::string Stdout() const { return ReadFile(dir_ / "stdout"); }
    // Complete once the program has ended.
    std::string Stderr() {
        if (pid_ == 0 && reader_.joinable()) {
            reader_.join();
        }
        const std::lock_guard lock(mutex_);
        return stderr_;
    }

private:
    void Collect(int fd) {
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
            const std::lock_guard lock(mutex_);
            stderr_.append(buffer, static_cast<std::size_t>(n));
            changed_.notify_all();
        }
        close(fd);
    }

    fs::path dir_;
    pid_t pid_ = 0;
    int status_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string stderr_;
    std::thread reader_;
};

TEST(Process, ServesFromItsConfigurationFileAndStopsOnSigterm) {
    ServerProcess server(R"(# the program's own configuration
authenticate = yes
[account alice]
password = secret
[script greet]
send Hello from the process
close
)");
    const std::uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << server.Stderr();
    {
        WireClient client(port);
        ASSERT_EQ(client.Login("alice", kSecretScrambled), 1u);
        client.Send(Packet(1, kOpen, "SCRIPT greet\n"));
        ExpectNext(client, 1, kData, "Hello from the process");
        ExpectNext(client, 1, kClose, "");
        ExpectEcho(client, 2, "echo by default");
    }
    EXPECT_EQ(server.Stop(), 0);
    EXPECT_NE(server.Stdout().find("vxaccel listening on 127.0.0.1:" + std::to_string(port)),
              std::string::npos);
    const std::string log = server.Stderr();
    EXPECT_NE(log.find("login \"alice\": status 1"), std::string::npos) << log;
    EXPECT_NE(log.find("link 1 channel 1 open: SCRIPT greet"), std::string::npos) << log;
    EXPECT_NE(log.find("link 1 channel 1 closed by the server"), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

TEST(Process, BadConfigurationStopsTheProgramWithTheLine) {
    ServerProcess server("authenticate = yes\nport = many\n");
    EXPECT_EQ(server.WaitForPort(), 0);
    EXPECT_EQ(server.Stop(), 2);
    EXPECT_NE(server.Stderr().find("line 2: bad number \"many\""), std::string::npos) << server.Stderr();
}

TEST(Process, UnknownDefaultModeIsAConfigurationError) {
    ServerProcess server("default_mode = SCRIPT nowhere\n");
    EXPECT_EQ(server.WaitForPort(), 0);
    EXPECT_EQ(server.Stop(), 2);
    EXPECT_NE(server.Stderr().find("default_mode: no script \"nowhere\""), std::string::npos)
        << server.Stderr();
}

// The server alone runs with a low descriptor limit (set by the util-linux wrapper), and a crowd of
// clients takes every descriptor it has.
TEST(Process, PausesAcceptingAtTheDescriptorLimitAndServesOnceDescriptorsFree) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the undefined-behaviour sanitizer checks a virtual call it has not seen before "
                    "through a pipe, so a program built with it fails such a check once it is out of "
                    "descriptors (the first error_code comparison or message at the limit); "
                    "the thread-sanitizer build runs this test";
#endif
    ServerProcess server("authenticate = no\n", {"--log"}, {"prlimit", "--nofile=32", "--"});
    const std::uint16_t port = server.WaitForPort();
    ASSERT_NE(port, 0) << server.Stderr();
    constexpr std::size_t kCrowd = 48;
    std::vector<std::unique_ptr<WireClient>> crowd;
    for (std::size_t i = 0; i < kCrowd; ++i) {
        crowd.push_back(std::make_unique<WireClient>(port));
    }
    ASSERT_TRUE(server.WaitForLog("accept failed"));
    // Links already accepted are served meanwhile (and a server that kept trying to accept would
    // do so at least once for each of these round trips).
    WireClient& first = *crowd.front();
    first.Send(Packet(1, kOpen, "ECHO\n"));
    for (int round = 0; round < 200; ++round) {
        first.Send(Packet(1, kData, "round " + std::to_string(round)));
        ExpectNext(first, 1, kData, "round " + std::to_string(round));
    }
    WireClient good(port);
    good.Send(Packet(1, kOpen, "ECHO\nserved"));
    crowd.clear();
    ExpectNext(good, 1, kData, "served");
    EXPECT_EQ(server.Stop(), 0);

    // One line when accepting pauses and one when it resumes, not one per attempt: a pause may come
    // again while the crowd's links end, but at most once per link.
    std::istringstream log(server.Stderr());
    std::size_t acceptLines = 0;
    for (std::string line; std::getline(log, line);) {
        acceptLines += line.find("accept") != std::string::npos ? 1 : 0;
    }
    EXPECT_GE(acceptLines, 2u);
    EXPECT_LE(acceptLines, 2 * (kCrowd + 1));
}

} // namespace
} // namespace vxaccel::test
