/*
 * Checks the temporary folder and the unique names made in it, up to a spill file that vanishes
 * when closed. GetTempPathA supplies the folder and GetTempFileNameA either creates a new file
 * with a number of its own or, given a number, only builds the name. Calls that fail must leave
 * the caller's buffer as it was. The tests that use the real temporary folder rely on
 * VX_STATE_ROOT, which one of them removes for a while and restores.
 */
#include "files/tests/file_fixture.h"

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>

namespace {

using filestest::FileTest;
using filestest::kUntouched;

std::string TempPath() {
    char buffer[MAX_PATH];
    const DWORD length = GetTempPathA(sizeof buffer, buffer);
    EXPECT_GT(length, 0u);
    EXPECT_LT(length, sizeof buffer);
    return {buffer, length};
}

TEST(TempPath, APrivateFolderInsideTheStateRootEndingWithASeparator) {
    const std::string folder = TempPath();
    EXPECT_EQ(folder.back(), '/');
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(folder.rfind(vxtest::StateRoot(), 0), 0u) << folder;
    EXPECT_EQ(GetFileAttributesA(folder.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(TempPath, ASmallBufferGetsTheSizeItNeedsAndIsNotTouched) {
    const std::string folder = TempPath();
    std::string buffer(folder.size(), '#');
    EXPECT_EQ(GetTempPathA(static_cast<DWORD>(buffer.size()), buffer.data()), folder.size() + 1);
    EXPECT_EQ(buffer, std::string(folder.size(), '#'));
    // A size of 0 with no buffer is a valid way to ask for the size needed.
    EXPECT_EQ(GetTempPathA(0, nullptr), folder.size() + 1);
}

TEST(TempPath, OutsideAStateRootTmpdirOrTmp) {
    const std::string root = vxtest::StateRoot();
    const char* tmpdir = std::getenv("TMPDIR");
    // The text is copied because changing the variable below may invalidate the pointer from
    // getenv.
    const std::string savedTmpdir = tmpdir ? tmpdir : "";
    ::unsetenv("VX_STATE_ROOT");
    ::setenv("TMPDIR", "/var/tmp", 1);
    const std::string fromTmpdir = TempPath();
    ::setenv("TMPDIR", "relative", 1);
    const std::string fromRelative = TempPath();
    ::setenv("VX_STATE_ROOT", root.c_str(), 1);
    // The environment is restored before the results are compared, and an unset TMPDIR is unset
    // again rather than left empty.
    if (tmpdir)
        ::setenv("TMPDIR", savedTmpdir.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(fromTmpdir, "/var/tmp/");
    // A relative TMPDIR is ignored, as it would depend on the working folder.
    EXPECT_EQ(fromRelative, "/tmp/");
}

TEST_F(FileTest, TempFileNamesAreNewPrivateFilesWithRandomNumbers) {
    // Only the first three characters of "vlxtest" are used, and a number chosen by the call is
    // written with eight hex digits.
    const std::regex form(R"(/vlx([0-9A-F]{8})\.TMP$)");
    std::set<std::string> names;
    std::set<UINT> numbers;
    for (int i = 0; i < 200; ++i) {
        char name[MAX_PATH];
        SetLastError(kUntouched);
        const UINT unique = GetTempFileNameA(m_folder.c_str(), "vlxtest", 0, name);
        ASSERT_NE(unique, 0u) << GetLastError();
        std::smatch match;
        const std::string text = name;
        ASSERT_TRUE(std::regex_search(text, match, form)) << text;
        EXPECT_EQ(std::strtoul(match[1].str().c_str(), nullptr, 16), unique);
        EXPECT_EQ(text.rfind(m_folder.string() + "/", 0), 0u);
        EXPECT_EQ(Mode(text), 0600);
        EXPECT_EQ(ReadText(text), "");
        names.insert(text);
        numbers.insert(unique);
    }
    EXPECT_EQ(names.size(), 200u);
    // Numbers drawn at random, not counted up from a clock.
    EXPECT_GT(*numbers.rbegin() - *numbers.begin(), 200u);
}

TEST_F(FileTest, AGivenNumberOnlyMakesAName) {
    char name[MAX_PATH];
    const std::string folder = m_folder.string() + "\\";
    // The name carries the low 16 bits, so 0x12ABC becomes 2ABC, yet the whole number is returned.
    // The folder's trailing backslash must not lead to a second separator.
    EXPECT_EQ(GetTempFileNameA(folder.c_str(), "ab", 0x12ABCu, name), 0x12ABCu);
    EXPECT_EQ(std::string(name), PathOf("ab2ABC.TMP"));
    EXPECT_FALSE(Exists(name));
    // Three whole characters of the prefix, here of two bytes each.
    EXPECT_EQ(GetTempFileNameA(m_folder.c_str(), "\xC3\xA9\xC3\xA8\xC3\xA0\xC3\xB9", 1, name), 1u);
    EXPECT_EQ(std::string(name), PathOf("\xC3\xA9\xC3\xA8\xC3\xA0"
                                        "0001.TMP"));
}

TEST_F(FileTest, TempFileNameFailures) {
    // This is the longest folder path accepted. The second case has just this length and still
    // fails: a separator, "vlx", eight digits and ".TMP" add 16 characters, which passes MAX_PATH.
    // Neither folder exists, so the length is checked first.
    const std::string longest(MAX_PATH - 14, 'a');
    const std::string tooLong = longest + "a";
    const struct {
        const char* name;
        std::string folder;
        const char* prefix;
        DWORD lastError;
    } cases[] = {
        {"path over MAX_PATH - 14", tooLong, "vlx", ERROR_BUFFER_OVERFLOW},
        {"name over MAX_PATH", "/" + longest.substr(1), "vlx", ERROR_BUFFER_OVERFLOW},
        {"separator in the prefix", m_folder.string(), "a/b", ERROR_INVALID_NAME},
        {"missing folder", PathOf("missing"), "vlx", ERROR_PATH_NOT_FOUND},
    };
    for (const auto& c : cases) {
        char name[MAX_PATH] = "untouched";
        SetLastError(kUntouched);
        EXPECT_EQ(GetTempFileNameA(c.folder.c_str(), c.prefix, 0, name), 0u) << c.name;
        EXPECT_EQ(GetLastError(), c.lastError) << c.name;
        EXPECT_STREQ(name, "untouched") << c.name;
    }
    char name[MAX_PATH];
    SetLastError(kUntouched);
    EXPECT_EQ(GetTempFileNameA(nullptr, "vlx", 0, name), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The spill file of a stream that outgrows its memory: a unique name in the
// temporary folder, opened to go when closed.
TEST(TempPath, ASpillFileInTheTempFolderGoesWhenClosed) {
    char name[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(TempPath().c_str(), "vlx", 0, name), 0u);
    HANDLE file = CreateFileA(
        name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
        FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS succeeds on an existing file but reports that it was there.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "GetTempFileNameA made it";
    const std::string body(100000, 'b');
    ASSERT_TRUE(filestest::Write(file, body));
    ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    // More is asked for than the file holds, so the read must stop at its 100000 bytes.
    EXPECT_EQ(filestest::Read(file, 200000), body);
    // The file was opened as temporary, but its attributes read as those of a normal file.
    EXPECT_EQ(GetFileAttributesA(name), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_EQ(GetFileAttributesA(name), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

} // namespace
