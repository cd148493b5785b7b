// The namespace pair of the tests that play another machine: it leaves
// nothing behind, also after a test process that was killed.

#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_netns_pair.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool NamespaceExists(const std::string& name) {
    const vxtest::ProgramResult list = vxtest::RunProgram({vxtest::FindProgram("ip"), "netns", "list"});
    return (list.out.find(name + " ") != std::string::npos ||
            list.out.find(name + "\n") != std::string::npos);
}

TEST(NetnsPair, LeavesNoNamespaceBehindItselfOrAKilledTestProcess) {
    // A namespace as a killed test process leaves it: named for a process
    // that has ended.
    vxtest::ChildProcess ended({"true"});
    ASSERT_EQ(ended.Wait(), 0);
    const std::string leftOver = "vxtest-" + std::to_string(ended.Pid()) + "-1-a";
    std::string names[2];
    {
        // Only where pairs can be made at all.
        vxtest::NetnsPair probe;
        if (!probe.Ready())
            GTEST_SKIP() << probe.Problem();
    }
    ASSERT_EQ(vxtest::RunProgram({vxtest::FindProgram("ip"), "netns", "add", leftOver}).status, 0);
    {
        vxtest::NetnsPair pair;
        ASSERT_TRUE(pair.Ready()) << pair.Problem();
        names[0] = pair.Name(vxtest::NetnsPair::kA);
        names[1] = pair.Name(vxtest::NetnsPair::kB);
        EXPECT_TRUE(NamespaceExists(names[0]));
        EXPECT_TRUE(NamespaceExists(names[1]));
        EXPECT_FALSE(NamespaceExists(leftOver));
    }
    EXPECT_FALSE(NamespaceExists(names[0]));
    EXPECT_FALSE(NamespaceExists(names[1]));
    if (NamespaceExists(leftOver))
        vxtest::RunProgram({vxtest::FindProgram("ip"), "netns", "delete", leftOver});
}

} // namespace
