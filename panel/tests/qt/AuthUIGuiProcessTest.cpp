// Two real processes log in at once: the first is a Qt program whose prompt
// runs through the credential form (typed into by QTest in that process);
// the second waits for its turn and logs in with the first's answer. One
// prompt in all, and no script answers anything.
#include "panel/tests/AuthTestSupport.h"
#include "platform/ui/tests/prompt_files.h"
#include "runtime/SessionPassword.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_modules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using namespace authtest;

TEST(AuthUIGuiProcesses, OnePromptThroughTheFormAndTheSecondProcessUsesItsAnswer) {
    ASSERT_EQ(vxtest::RegisterModule("VxPanel.so"), 0);
    Seed({1, "alice", std::nullopt, 0});
    RemoveSessionPassword();
    const std::string log = vxtest::StateRoot() + "/prompt.log";
    const vxtest::ChildEnvironment environment{{"VX_PROMPT_SCRIPT"}, {"VX_PROMPT_LOG=" + log}};
    const std::string login = "login=alice:" + Hex(Scrambled("typed-pw"));
    const std::string helper = vxtest::BinDir() + "/auth_test_helper";

    vxtest::ChildProcess first({helper, "gui=alice:typed-pw", login}, environment);
    ASSERT_EQ(first.ReadLine(), "ready") << first.ErrorOutput();
    ASSERT_EQ(first.ReadLine(), "dialog") << first.ErrorOutput();
    vxtest::ChildProcess second({helper, login}, environment);
    ASSERT_EQ(second.ReadLine(), "ready") << second.ErrorOutput();

    first.CloseInput(); // now the first process answers its form
    EXPECT_EQ(first.ReadLine(), "login 06010001 1") << first.ErrorOutput();
    EXPECT_EQ(second.ReadLine(), "login 06010001 1") << second.ErrorOutput();
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Finish(), 0);

    const std::string prompts = prompttest::ReadFile(log);
    EXPECT_EQ(prompts,
              "pid=" + std::to_string(first.Pid()) + " dialog=1104 user=alice password=empty answer=ok\n")
        << "one prompt in all, the first process's";
    EXPECT_EQ(Stored("UserPwd"), "") << "SavePasswd 0: never in the registry";
    CString copy;
    EXPECT_TRUE(LoadSessionPassword("alice", copy));
}

} // namespace
