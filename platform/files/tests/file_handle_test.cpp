/*
 * Checks what a file handle owns: its own object apart from events, a file pointer shared with its
 * duplicates, and, with delete-on-close, the file's name. The tests open files under the fixture's
 * folder, act through the handles, then look at the result by name with ReadText or Exists. The
 * order of the closes is the point of most cases, since a name or an open file has to last exactly
 * until the final handle goes.
 */
#include "files/tests/file_fixture.h"

#include "files/file.h"

#include <fcntl.h>

namespace {

using filestest::FileTest;
using filestest::Open;
using filestest::Read;
using filestest::Write;

// The duplicate has the same access and is not inheritable. A failed call is recorded with
// EXPECT_TRUE because the ASSERT macros cannot be used in a function that returns a value.
HANDLE Duplicate(HANDLE handle) {
    HANDLE duplicate = nullptr;
    EXPECT_TRUE(DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, FALSE,
                                DUPLICATE_SAME_ACCESS));
    return duplicate;
}

TEST_F(FileTest, FileAndEventHandlesNeverAliasAndCloseOnlyTheirOwnObject) {
    // Made in turns, as a program makes them.
    std::vector<HANDLE> files, events;
    for (int i = 0; i < 8; ++i) {
        files.push_back(Open(PathOf("file" + std::to_string(i)), CREATE_NEW));
        events.push_back(CreateEventA(nullptr, TRUE, FALSE, nullptr));
        ASSERT_NE(files.back(), INVALID_HANDLE_VALUE);
        ASSERT_NE(events.back(), nullptr);
    }
    for (HANDLE file : files)
        for (HANDLE event : events)
            ASSERT_NE(file, event);

    // Closing an event leaves the files working, and the other way round.
    for (HANDLE event : events)
        ASSERT_TRUE(CloseHandle(event));
    // This event is made after the first eight are closed and while the files are still open. It
    // must survive the closing of all eight files, which would fail if a file's close released an
    // event's slot.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    for (HANDLE file : files) {
        EXPECT_TRUE(Write(file, "still open"));
        ASSERT_TRUE(CloseHandle(file));
    }
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(ReadText(PathOf("file0")), "still open");

    // Neither kind of handle passes for the other.
    HANDLE file = Open(PathOf("file"), CREATE_NEW);
    char byte;
    DWORD read = 0;
    SetLastError(0);
    // Both handles are open and valid here, so the error can come only from their being of the
    // wrong kind.
    EXPECT_FALSE(ReadFile(event, &byte, 1, &read, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(file);
    CloseHandle(event);
}

TEST_F(FileTest, AWaitOnAFileHandleReturnsAtOnce) {
    HANDLE file = Open(PathOf("file"), CREATE_NEW);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(file, INFINITE), WAIT_OBJECT_0);
    const HANDLE both[] = {event, file};
    // The event is created unsignalled and nothing sets it, so only the file at index 1 can end
    // the wait. A file that did not count as signalled would hang the test, as the timeout is
    // INFINITE.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
    CloseHandle(event);
    CloseHandle(file);
}

TEST_F(FileTest, DuplicatesShareTheFilePointerAndOutliveTheOriginal) {
    HANDLE file = Open(PathOf("file"), CREATE_NEW);
    HANDLE duplicate = Duplicate(file);
    ASSERT_NE(duplicate, file);
    ASSERT_TRUE(Write(file, "first "));
    // The first write leaves the shared pointer at 6, so this one lands after it. With separate
    // pointers it would start at 0 and overwrite "first ".
    ASSERT_TRUE(Write(duplicate, "second"));
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_EQ(SetFilePointer(duplicate, 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_EQ(Read(duplicate), "first second");
    ASSERT_TRUE(CloseHandle(duplicate));
}

TEST_F(FileTest, DescriptorsAreNotInheritedByPrograms) {
    HANDLE file = Open(PathOf("file"), CREATE_NEW);
    const auto object = platform::ReferenceFile(file);
    ASSERT_NE(object, nullptr);
    // The flag is read from the descriptor itself, since the Win32 calls used here do not show it.
    EXPECT_TRUE(::fcntl(object->Fd(), F_GETFD) & FD_CLOEXEC);
    CloseHandle(file);
}

enum class CloseOrder { OnlyHandle, DuplicateLast, OriginalLast };

class DeletesOnClose : public FileTest, public ::testing::WithParamInterface<CloseOrder> {};

TEST_P(DeletesOnClose, TheNameGoesWithTheLastHandle) {
    const std::string path = PathOf("spill.tmp");
    HANDLE file = Open(path, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_TEMPORARY);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Write(file, "data"));
    EXPECT_EQ(ReadText(path), "data") << "the name stays while a handle is open";

    HANDLE last = file;
    if (GetParam() != CloseOrder::OnlyHandle) {
        HANDLE duplicate = Duplicate(file);
        // DuplicateLast closes the original first and leaves the duplicate; OriginalLast does the
        // reverse. Either way the name must outlast the first close and the remaining handle must
        // still write.
        HANDLE first = GetParam() == CloseOrder::DuplicateLast ? file : duplicate;
        last = first == file ? duplicate : file;
        ASSERT_TRUE(CloseHandle(first));
        EXPECT_TRUE(Exists(path));
        EXPECT_TRUE(Write(last, "more"));
    }
    ASSERT_TRUE(CloseHandle(last));
    EXPECT_FALSE(Exists(path));
}

INSTANTIATE_TEST_SUITE_P(Files, DeletesOnClose,
                         ::testing::Values(CloseOrder::OnlyHandle, CloseOrder::DuplicateLast,
                                           CloseOrder::OriginalLast));

TEST_F(FileTest, DeleteOnCloseSparesAFileThatTookTheNameSince) {
    const std::string path = PathOf("spill.tmp");
    HANDLE file = Open(path, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
    // After the rename the open file is moved.tmp, and the next line puts a different file at the
    // old path. Deleting by the remembered name alone would remove that other file.
    ASSERT_TRUE(MoveFileExA(path.c_str(), PathOf("moved.tmp").c_str(), 0));
    WriteText(path, "another file");
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_EQ(ReadText(path), "another file");
}

TEST_F(FileTest, DeleteOnCloseKeepsItsNameWhenTheWorkingFolderChanges) {
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(m_folder);
    HANDLE file = Open("relative.tmp", CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE);
    // The folder is switched back before the close, so "relative.tmp" now means another place. The
    // file written there below is a decoy that must survive, while the one in m_folder must go.
    std::filesystem::current_path(before);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    WriteText("relative.tmp", "not the spill file");
    ASSERT_TRUE(CloseHandle(file));
    EXPECT_FALSE(Exists(PathOf("relative.tmp")));
    EXPECT_TRUE(Exists("relative.tmp"));
    // The decoy lies in the folder the test was started from, so it is removed by hand.
    std::filesystem::remove("relative.tmp");
}

} // namespace
