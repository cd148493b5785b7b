/*
 * Exercises the saving, loading and removal of one user's scrambled password in a file under the
 * runtime folder. The first test follows a copy through its life: absent, saved, replaced by
 * another user's, removed. The second writes the file by hand to show how strictly its text is
 * read, and that a refused copy leaves the caller's string alone.
 */
#include "runtime/SessionPassword.h"

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path RuntimeFolder() {
    // The folder is named after the numeric user id, so the tests look where the code under test
    // writes for the current user.
    return std::filesystem::path(vxtest::StateRoot()) / "run" / std::to_string(::getuid());
}

std::filesystem::path CopyPath() {
    return RuntimeFolder() / SESSION_PASSWORD_FILE;
}

TEST(SessionPassword, IsKeptForItsUserInAPrivateFileOfTheRuntimeFolder) {
    CString password;
    EXPECT_FALSE(LoadSessionPassword("alice", password)) << "nothing kept yet";
    // Removing a copy that isn't there counts as success.
    EXPECT_EQ(RemoveSessionPassword(), S_OK);

    // A scrambled password may hold any byte but 0, the line end among them.
    const CString scrambled = "\x37"
                              "e\n\x14\xff %";
    ASSERT_EQ(SaveSessionPassword("alice", scrambled), S_OK);
    struct stat st {};
    ASSERT_EQ(::stat(CopyPath().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(LoadSessionPassword("alice", password));
    EXPECT_EQ(password, scrambled);
    EXPECT_FALSE(LoadSessionPassword("bob", password)) << "never handed out for another user";
    // User names are compared with case.
    EXPECT_FALSE(LoadSessionPassword("Alice", password));

    ASSERT_EQ(SaveSessionPassword("bob", "other"), S_OK);
    EXPECT_FALSE(LoadSessionPassword("alice", password)) << "one copy, replaced";
    ASSERT_TRUE(LoadSessionPassword("bob", password));
    EXPECT_EQ(password, "other");
    ASSERT_EQ(SaveSessionPassword("", ""), S_OK);
    ASSERT_TRUE(LoadSessionPassword("", password));
    EXPECT_EQ(password, "");

    size_t files = 0;
    // Counts each entry but "objects", so the 1 expected below is the copy itself. A leftover from
    // one of the three saves would raise it.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(RuntimeFolder()))
        files += entry.path().filename() != "objects";
    EXPECT_EQ(files, 1u) << "no new copy is left behind under another name";

    EXPECT_EQ(RemoveSessionPassword(), S_OK);
    EXPECT_FALSE(std::filesystem::exists(CopyPath()));
    EXPECT_FALSE(LoadSessionPassword("", password));
}

TEST(SessionPassword, ADamagedCopyIsNotUsed) {
    // Each text breaks the accepted form in one way: nothing at all, another version number, no
    // password line, an odd count of hex digits, digits that aren't hex, an upper-case hex digit,
    // no final line end, an extra line, the lines swapped, and a password of 5000 digits.
    const std::string cases[] = {
        "",
        "VxSessionPassword 2\nuser 616c696365\npassword 7077\n",
        "VxSessionPassword 1\nuser 616c696365\n",
        "VxSessionPassword 1\nuser 616c696365\npassword 707\n",
        "VxSessionPassword 1\nuser 616c696365\npassword 70zz\n",
        "VxSessionPassword 1\nuser 616C696365\npassword 7077\n",
        "VxSessionPassword 1\nuser 616c696365\npassword 7077",
        "VxSessionPassword 1\nuser 616c696365\npassword 7077\nmore\n",
        "VxSessionPassword 1\npassword 7077\nuser 616c696365\n",
        "VxSessionPassword 1\nuser 616c696365\npassword " + std::string(5000, '0') + "\n",
    };
    ASSERT_EQ(SaveSessionPassword("alice", "x"), S_OK); // makes the folder
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before the load reads it.
        std::ofstream(CopyPath(), std::ios::binary | std::ios::trunc) << text;
        // A known start value shows that a failed load writes nothing to its output.
        CString password = "untouched";
        EXPECT_FALSE(LoadSessionPassword("alice", password));
        EXPECT_EQ(password, "untouched");
    }
    // User and password are stored as two lower-case hex digits per byte: 61 6c 69 63 65 is
    // "alice" and 70 77 is "pw". Without this good case, the refusals above could come from a
    // wrong path or header.
    std::ofstream(CopyPath(), std::ios::binary | std::ios::trunc)
        << "VxSessionPassword 1\nuser 616c696365\npassword 7077\n";
    CString password;
    ASSERT_TRUE(LoadSessionPassword("alice", password)) << "the form the damaged ones break";
    EXPECT_EQ(password, "pw");
}

} // namespace
