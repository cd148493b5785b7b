// The real program, started with a configuration file as the other tests of the system start it.
#include "tests/support/vxtest.h"
#include "tools/vxaccel/tests/WireClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace vxaccel::test {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// bin/vxaccel with its output in files of the test's state root; stopped with SIGTERM.
class ServerProcess {
public:
    ServerProcess(const std::string& configText, std::vector<std::string> extraArguments = {"--log"})
        : dir_(fs::path(vxtest::StateRoot()) / "vxaccel") {
        fs::create_directories(dir_);
        std::ofstream(dir_ / "vxaccel.conf") << configText;
        std::vector<std::string> arguments = {vxtest::BinDir() + "/vxaccel", "--config",
                                              (dir_ / "vxaccel.conf").string(), "--port-file",
                                              (dir_ / "port").string()};
        arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            throw std::runtime_error("cannot start " + arguments[0]);
        }
    }

    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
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
    std::string Stderr() const { return ReadFile(dir_ / "stderr"); }

private:
    fs::path dir_;
    pid_t pid_ = 0;
    int status_ = 0;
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

} // namespace
} // namespace vxaccel::test
