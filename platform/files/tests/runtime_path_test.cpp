/*
 * Checks the calls that report the user's private runtime and data folders. Each test compares the
 * path with one built from the state root and the user id, then looks at the folder's mode, and at
 * last opens the folder to everyone to see it refused. These tests change the process environment
 * or folder modes, so they must put them back.
 */
#include "files/tests/file_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace {

std::string RuntimePath() {
    char buffer[MAX_PATH];
    const DWORD length = VxGetRuntimePathA(sizeof buffer, buffer);
    // A length of 0 is a failure and one at or above the buffer size is the size needed, so both
    // give an empty text.
    return length > 0 && length < sizeof buffer ? std::string(buffer, length) : std::string();
}

// The environment of the test process, put back when the test ends.
class RuntimePathEnvironment : public testing::Test {
protected:
    // This runs even when an ASSERT leaves the test early, so later tests still find the state
    // root.
    void TearDown() override {
        ::setenv("VX_STATE_ROOT", vxtest::StateRoot().c_str(), 1);
        ::unsetenv("XDG_RUNTIME_DIR");
    }
};

TEST_F(RuntimePathEnvironment, TheUsersPrivateRuntimeFolderEndingWithASeparator) {
    const std::string uid = std::to_string(::getuid());
    const std::string inRoot = RuntimePath();
    EXPECT_EQ(inRoot, vxtest::StateRoot() + "/run/" + uid + "/");
    struct stat st {};
    ASSERT_EQ(::stat(inRoot.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The buffer has room for the path but not for its final NUL, so the call must answer with the
    // path's length plus 1.
    std::string buffer(inRoot.size(), '#');
    EXPECT_EQ(VxGetRuntimePathA(static_cast<DWORD>(buffer.size()), buffer.data()), inRoot.size() + 1);
    EXPECT_EQ(buffer, std::string(inRoot.size(), '#')) << "a small buffer is not touched";

    // Outside a state root: the memory-backed folder of the login session.
    const std::string session = vxtest::StateRoot() + "/xdg-run";
    std::filesystem::create_directory(session);
    ::unsetenv("VX_STATE_ROOT");
    ::setenv("XDG_RUNTIME_DIR", session.c_str(), 1);
    EXPECT_EQ(RuntimePath(), session + "/torlesk/");

    // A folder that others may write is refused, never used.
    std::filesystem::permissions(session + "/torlesk", std::filesystem::perms::all);
    SetLastError(0);
    char name[MAX_PATH];
    EXPECT_EQ(VxGetRuntimePathA(sizeof name, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(UserDataPath, TheUsersPrivateStateFolderEndingWithASeparator) {
    char buffer[MAX_PATH];
    const DWORD length = VxGetUserDataPathA(sizeof buffer, buffer);
    ASSERT_GT(length, 0u);
    const std::string path(buffer, length);
    EXPECT_EQ(path, vxtest::StateRoot() + "/users/" + std::to_string(::getuid()) + "/");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::filesystem::permissions(path, std::filesystem::perms::all);
    EXPECT_EQ(VxGetUserDataPathA(sizeof buffer, buffer), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // Without this, later calls in the same state root would be refused too.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

} // namespace
