/*
 * Checks that the state directories lie under the root set by the environment and are closed to
 * the group, and that each thread has its own last error.
 */
#include "core/state_root.h"

#include <platform/errors.h>

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>
#include <thread>

TEST(StateRoot, FollowsTheEnvironmentAndCreatesPrivateDirectories) {
    ASSERT_FALSE(vxtest::StateRoot().empty());
    EXPECT_EQ(platform::StateRoot(), vxtest::StateRoot());
    for (const auto& dir :
         {platform::MachineDir(), platform::UserDir().value(), platform::RuntimeDir().value()}) {
        EXPECT_TRUE(std::filesystem::is_directory(dir)) << dir;
        // rfind from position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(dir.string().rfind(vxtest::StateRoot(), 0), 0u) << dir;
        const auto perms = std::filesystem::status(dir).permissions();
        EXPECT_EQ(perms & std::filesystem::perms::group_all, std::filesystem::perms::none) << dir;
    }
}

TEST(LastError, IsPerThread) {
    SetLastError(ERROR_ACCESS_DENIED);
    // Starts at 1 so that the 0 expected below must come from the thread.
    DWORD seenByOther = 1;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}
