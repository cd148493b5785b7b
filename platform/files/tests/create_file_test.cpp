/*
 * Checks what CreateFileA opens, creates, empties or refuses, and what the resulting handle may
 * do. Two tables drive the parameterized tests, one for dispositions and one for refused calls;
 * single tests cover separators, access rights and read-only files. The last error is set to
 * kUntouched before the checked calls, so a row that expects ERROR_SUCCESS also proves that a
 * successful open resets it. Results are then compared with the disk through the fixture's
 * helpers.
 */
#include "files/tests/file_fixture.h"

#include <unistd.h>

namespace {

using filestest::FileTest;
using filestest::kUntouched;
using filestest::Open;
using filestest::Read;
using filestest::Write;

// The state of the file on disk after the call: None means no such name, Empty a file of no bytes.
enum class Content { None, Kept, Empty };

// One disposition tried on an absent or a present file. lastError is checked for successful opens
// too, since some of them report ERROR_ALREADY_EXISTS.
struct DispositionCase {
    const char* name;
    DWORD disposition;
    bool existsBefore;
    bool opens;
    DWORD lastError;
    Content after;
};

// The fixture builds its folder from the test's name, which includes the row's name, so rows do
// not see each other's files.
class Dispositions : public FileTest, public ::testing::WithParamInterface<DispositionCase> {};

TEST_P(Dispositions, OpenCreateOrTruncateAsTheDispositionSays) {
    const DispositionCase& c = GetParam();
    const std::string path = PathOf("file.txt");
    if (c.existsBefore)
        WriteText(path, "old content");

    SetLastError(kUntouched);
    HANDLE file = Open(path, c.disposition);
    // Read before anything else, as later calls could change it.
    EXPECT_EQ(GetLastError(), c.lastError);
    ASSERT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    if (file != INVALID_HANDLE_VALUE) {
        // A new handle starts at offset 0, so this reads the whole file: the old text if kept,
        // nothing if the file was created or emptied.
        EXPECT_EQ(Read(file), c.after == Content::Kept ? "old content" : "");
        EXPECT_TRUE(CloseHandle(file));
    }
    // Runs for refused opens as well: CREATE_NEW on a present file must leave "old content" in
    // place.
    switch (c.after) {
    case Content::None:
        EXPECT_FALSE(Exists(path));
        break;
    case Content::Kept:
        EXPECT_EQ(ReadText(path), "old content");
        break;
    case Content::Empty:
        EXPECT_EQ(ReadText(path), "");
        break;
    }
    // A file this call made is private to the user.
    if (c.opens && !c.existsBefore) {
        EXPECT_EQ(Mode(path), 0600);
    }
}

// Each of the five dispositions appears twice, without and with the file. CREATE_ALWAYS and
// OPEN_ALWAYS succeed on a present file yet report ERROR_ALREADY_EXISTS; they differ in whether
// the content survives. The lambda makes the row's name part of the test's name, so names must be
// unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Files, Dispositions,
    ::testing::Values(
        DispositionCase{"CreateNewAbsent", CREATE_NEW, false, true, ERROR_SUCCESS, Content::Empty},
        DispositionCase{"CreateNewPresent", CREATE_NEW, true, false, ERROR_FILE_EXISTS, Content::Kept},
        DispositionCase{"CreateAlwaysAbsent", CREATE_ALWAYS, false, true, ERROR_SUCCESS, Content::Empty},
        DispositionCase{"CreateAlwaysPresent", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS,
                        Content::Empty},
        DispositionCase{"OpenExistingAbsent", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
                        Content::None},
        DispositionCase{"OpenExistingPresent", OPEN_EXISTING, true, true, ERROR_SUCCESS, Content::Kept},
        DispositionCase{"OpenAlwaysAbsent", OPEN_ALWAYS, false, true, ERROR_SUCCESS, Content::Empty},
        DispositionCase{"OpenAlwaysPresent", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, Content::Kept},
        DispositionCase{"TruncateExistingAbsent", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND,
                        Content::None},
        DispositionCase{"TruncateExistingPresent", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS,
                        Content::Empty}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedOpen {
    const char* name;
    const char* path; // relative to the test's folder; null for a null name
    DWORD access;
    DWORD share;
    DWORD disposition;
    DWORD flags;
    DWORD lastError;
};

class RefusedOpens : public FileTest, public ::testing::WithParamInterface<RefusedOpen> {};

TEST_P(RefusedOpens, FailWithTheLastErrorOfTheRealCall) {
    const RefusedOpen& c = GetParam();
    // Both the file and the folder exist in every row, so a "missing" error can come only from the
    // row's own path.
    WriteText(PathOf("file.txt"), "x");
    std::filesystem::create_directory(PathOf("folder"));
    // PathOf("") would give the test's folder, not an empty name, so the empty case is kept apart.
    // A null name also ends up empty here and is told apart again in the call.
    const std::string path = c.path ? (*c.path ? PathOf(c.path) : std::string()) : std::string();

    SetLastError(kUntouched);
    HANDLE file = CreateFileA(c.path ? path.c_str() : nullptr, c.access, c.share, nullptr, c.disposition,
                              c.flags, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.lastError);
    // A refused call must not have emptied the file on its way, which matters most for the
    // TRUNCATE_EXISTING row.
    EXPECT_EQ(ReadText(PathOf("file.txt")), "x");
}

constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Dispositions run from 1 to 5 and share bits cover 1, 2 and 4, so 0, 6 and 8 lie just outside.
// The backslash row depends on conversion: taken literally, "missing\file.txt" would be one name
// in an existing folder and give ERROR_FILE_NOT_FOUND. A folder is refused with
// ERROR_ACCESS_DENIED when opened, but CREATE_NEW reports that the name is taken.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedOpens,
    ::testing::Values(
        RefusedOpen{"NoDisposition", "file.txt", kReadWrite, 0, 0, 0, ERROR_INVALID_PARAMETER},
        RefusedOpen{"UnknownDisposition", "file.txt", kReadWrite, 0, 6, 0, ERROR_INVALID_PARAMETER},
        RefusedOpen{"TruncateWithoutWriteAccess", "file.txt", GENERIC_READ, 0, TRUNCATE_EXISTING, 0,
                    ERROR_INVALID_PARAMETER},
        RefusedOpen{"UnknownShareBit", "file.txt", kReadWrite, 8, OPEN_EXISTING, 0, ERROR_INVALID_PARAMETER},
        RefusedOpen{"Overlapped", "file.txt", kReadWrite, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                    ERROR_INVALID_PARAMETER},
        RefusedOpen{"NullName", nullptr, kReadWrite, 0, OPEN_ALWAYS, 0, ERROR_INVALID_PARAMETER},
        RefusedOpen{"EmptyName", "", kReadWrite, 0, OPEN_ALWAYS, 0, ERROR_PATH_NOT_FOUND},
        RefusedOpen{"MissingFolder", "missing/file.txt", kReadWrite, kShareAll, CREATE_ALWAYS, 0,
                    ERROR_PATH_NOT_FOUND},
        RefusedOpen{"MissingFolderWithBackslash", "missing\\file.txt", GENERIC_READ, 0, OPEN_EXISTING, 0,
                    ERROR_PATH_NOT_FOUND},
        RefusedOpen{"FileAsFolder", "file.txt/inner", GENERIC_READ, 0, OPEN_EXISTING, 0,
                    ERROR_PATH_NOT_FOUND},
        RefusedOpen{"FolderForReading", "folder", GENERIC_READ, 0, OPEN_EXISTING, 0, ERROR_ACCESS_DENIED},
        RefusedOpen{"FolderForWriting", "folder", kReadWrite, 0, OPEN_ALWAYS, 0, ERROR_ACCESS_DENIED},
        RefusedOpen{"NewFolderName", "folder", kReadWrite, 0, CREATE_NEW, 0, ERROR_FILE_EXISTS}),
    [](const auto& info) { return std::string(info.param.name); });

// A backslash is an ordinary character in a Linux file name, so an unconverted path could still
// create a file, only elsewhere. Looking it up with '/' shows that it landed inside the folder.
TEST_F(FileTest, BackslashesSeparateFolders) {
    std::filesystem::create_directory(PathOf("inner"));
    HANDLE file = Open(m_folder.string() + "\\inner\\file.txt", CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(Exists(PathOf("inner/file.txt")));
}

TEST_F(FileTest, AHandleDoesOnlyWhatItsAccessAllows) {
    const std::string path = PathOf("file.txt");
    WriteText(path, "content");
    HANDLE reader = Open(path, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, GENERIC_READ);
    HANDLE writer = Open(path, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, GENERIC_WRITE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);

    char byte = 0;
    // Starts at a value other than 0 to show that ReadFile clears the count even when it refuses.
    DWORD count = 7;
    SetLastError(kUntouched);
    EXPECT_FALSE(ReadFile(writer, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(count, 0u);
    // The unary plus turns the lambda into a function pointer, giving the list a single element
    // type. The reader stands at offset 0, so a SetEndOfFile let through would empty the file and
    // fail the content check below.
    for (auto call :
         {+[](HANDLE h) { return Write(h, "x") ? TRUE : FALSE; }, SetEndOfFile, FlushFileBuffers}) {
        SetLastError(kUntouched);
        EXPECT_FALSE(call(reader));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(ReadText(path), "content");

    // The two handles come from separate opens and have their own offsets. The refused calls moved
    // neither, so the reader gets all 7 bytes and the writer replaces just the first.
    EXPECT_EQ(Read(reader), "content");
    EXPECT_TRUE(Write(writer, "C"));
    EXPECT_TRUE(FlushFileBuffers(writer));
    EXPECT_EQ(ReadText(path), "Content");
    CloseHandle(reader);
    CloseHandle(writer);
}

TEST_F(FileTest, AReadOnlyNewFileStaysReadOnly) {
    const std::string path = PathOf("file.txt");
    HANDLE file = Open(path, CREATE_NEW, FILE_ATTRIBUTE_READONLY);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Permissions are checked when a file is opened, so the creating handle can write although the
    // mode on disk denies it.
    EXPECT_TRUE(Write(file, "written by its creator"));
    CloseHandle(file);
    EXPECT_EQ(Mode(path), 0400);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    // Root passes the permission check, so only the reopening below is skipped; the mode and
    // attribute have been checked by now.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    SetLastError(kUntouched);
    // Open asks for reading and writing by default, and mode 0400 denies the writing.
    EXPECT_EQ(Open(path, OPEN_EXISTING), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

} // namespace
