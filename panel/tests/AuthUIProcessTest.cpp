// The credential object in real processes: VxPanel registered as an
// installation registers it, workers made by tests/auth_test_helper.cpp, and
// the prompts answered by the scripted provider of the platform.
#include "panel/auth/AuthSession.h"

#include "panel/tests/AuthTestSupport.h"
#include "platform/ui/tests/prompt_files.h"
#include "runtime/SessionPassword.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_modules.h"

#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace {

using namespace authtest;
using prompttest::ReadFile;

class AuthUIProcesses : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(vxtest::RegisterModule("VxPanel.so"), 0); }

    void Script(const std::string& text) { prompttest::WriteFile(m_script, text); }
    // The lines of the prompt log: one per prompt of any process.
    std::vector<std::string> Prompts() {
        std::istringstream log(ReadFile(m_log));
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }
    std::unique_ptr<vxtest::ChildProcess> Worker(std::vector<std::string> commands) {
        commands.insert(commands.begin(), vxtest::BinDir() + "/auth_test_helper");
        return std::make_unique<vxtest::ChildProcess>(
            commands,
            vxtest::ChildEnvironment{{}, {"VX_PROMPT_SCRIPT=" + m_script, "VX_PROMPT_LOG=" + m_log}});
    }

    const std::string m_script = vxtest::StateRoot() + "/prompt.script";
    const std::string m_log = vxtest::StateRoot() + "/prompt.log";
};

// Two workers that log in at once: one prompt in all, and the other uses
// what it got: the saved password through the registry, the unsaved one
// through the session copy, which never reaches the registry.
TEST_F(AuthUIProcesses, TwoProcessesLoggingInAtOncePromptOnceAndShareTheCredentials) {
    struct Case {
        DWORD savePasswd;
        std::string storedPwd;
        bool sessionCopy;
    } cases[] = {{1, Scrambled("s3cret"), false}, {0, "", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.savePasswd);
        Seed({1, "alice", std::nullopt, c.savePasswd});
        RemoveSessionPassword();
        std::filesystem::remove(m_log);
        Script("ok alice s3cret\n");
        const std::string login = "login=alice:" + Hex(Scrambled("s3cret"));
        auto first = Worker({login});
        auto second = Worker({login});
        for (auto* worker : {first.get(), second.get()}) {
            ASSERT_EQ(worker->ReadLine(), "ready") << worker->ErrorOutput();
            const std::string line = worker->ReadLine();
            EXPECT_EQ(line.substr(0, 15), "login 06010001 ") << line << worker->ErrorOutput();
            EXPECT_EQ(worker->ReadLine(), "done");
        }
        EXPECT_EQ(Prompts().size(), 1u) << ReadFile(m_log);
        EXPECT_EQ(Stored("UserPwd"), c.storedPwd);
        CString copy;
        EXPECT_EQ(LoadSessionPassword("alice", copy), c.sessionCopy ? TRUE : FALSE);
        EXPECT_EQ(first->Finish(), 0);
        EXPECT_EQ(second->Finish(), 0);
    }
}

// The holder of the turn killed in the middle of its prompt: the worker
// waiting for the turn gets it, long before TurnWait, and goes on as one
// that waited.
TEST_F(AuthUIProcesses, AHolderKilledInItsPromptPassesTheTurn) {
    Seed({1, "alice", std::nullopt, 0, 600000});
    Script("hang\n");
    auto holder = Worker({"start", "show=0"});
    ASSERT_EQ(holder->ReadLine(), "ready") << holder->ErrorOutput();
    ASSERT_EQ(holder->ReadLine(), "started");
    ASSERT_TRUE(vxtest::Eventually([&] { return ReadFile(m_script).empty(); })) << "in its prompt";
    // The test's own handle keeps the event's name alive whatever the order
    // in which the workers come and go.
    HANDLE observer = CreateEventA(nullptr, FALSE, FALSE, AUTH_TURN_EVENT_NAME);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    auto waiter = Worker({"start", "show=0", "credentials"});
    ASSERT_EQ(waiter->ReadLine(), "ready") << waiter->ErrorOutput();
    EXPECT_FALSE(waiter->WaitForOutput("started", std::chrono::milliseconds(0)));
    holder->Kill();
    EXPECT_EQ(waiter->ReadLine(), "started");
    EXPECT_EQ(waiter->ReadLine(), "shown 00000000") << "no first-turn prompt for one that waited";
    EXPECT_EQ(waiter->ReadLine(), "credentials alice ");
    EXPECT_TRUE(Prompts().empty()) << "the killed prompt never answered";
    EXPECT_EQ(waiter->Finish(), 0);
    CloseHandle(observer);
}

} // namespace
