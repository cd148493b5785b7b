/*
 * Checks the calls that work on names: attributes, deletion, moving and making folders. Most tests
 * set the last error to kUntouched, make one call, and compare both its result and the error,
 * since success must leave the error alone and each failure must name its cause. They then look at
 * the file system to see that a refused call changed nothing. Rows of NameCall and Move drive the
 * parameterised tests, and the fixture's folder holds the files.
 */
#include "files/tests/file_fixture.h"

#include <sys/stat.h>

namespace {

using filestest::FileTest;
using filestest::kUntouched;
using filestest::Open;
using filestest::Read;

// Each row describes two calls on the same path, first the attribute query and then the deletion,
// with the error expected from each.
struct NameCall {
    const char* name;
    const char* path; // relative to the test's folder, which holds file.txt and folder/
    DWORD attributes;
    DWORD attributesError;
    BOOL deletes;
    DWORD deleteError;
};

class NameCalls : public FileTest, public ::testing::WithParamInterface<NameCall> {};

TEST_P(NameCalls, AttributesAndDeletion) {
    const NameCall& c = GetParam();
    WriteText(PathOf("file.txt"), "x");
    std::filesystem::create_directory(PathOf("folder"));
    const std::string path = PathOf(c.path);

    SetLastError(kUntouched);
    EXPECT_EQ(GetFileAttributesA(path.c_str()), c.attributes);
    EXPECT_EQ(GetLastError(), c.attributesError);
    // This is read before the deletion, so one formula below serves all rows: a deleted file is
    // gone, a folder that was refused remains, and a missing name stays missing.
    const bool existed = Exists(path);
    SetLastError(kUntouched);
    EXPECT_EQ(DeleteFileA(path.c_str()), c.deletes);
    EXPECT_EQ(GetLastError(), c.deleteError);
    EXPECT_EQ(Exists(path), existed && !c.deletes);
}

// A missing last part gives ERROR_FILE_NOT_FOUND, while a missing folder on the way gives
// ERROR_PATH_NOT_FOUND. The backslash row shows that both separators work and that ".." is
// followed.
INSTANTIATE_TEST_SUITE_P(
    Files, NameCalls,
    ::testing::Values(NameCall{"File", "file.txt", FILE_ATTRIBUTE_NORMAL, kUntouched, TRUE, kUntouched},
                      NameCall{"FileByBackslash", "folder\\..\\file.txt", FILE_ATTRIBUTE_NORMAL, kUntouched,
                               TRUE, kUntouched},
                      NameCall{"Folder", "folder", FILE_ATTRIBUTE_DIRECTORY, kUntouched, FALSE,
                               ERROR_ACCESS_DENIED},
                      NameCall{"MissingFile", "missing.txt", INVALID_FILE_ATTRIBUTES, ERROR_FILE_NOT_FOUND,
                               FALSE, ERROR_FILE_NOT_FOUND},
                      NameCall{"MissingFolder", "missing/file.txt", INVALID_FILE_ATTRIBUTES,
                               ERROR_PATH_NOT_FOUND, FALSE, ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, NullAndEmptyNamesAreRefused) {
    SetLastError(kUntouched);
    EXPECT_EQ(GetFileAttributesA(nullptr), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(kUntouched);
    // An empty name is treated as a path that is not found, unlike a null one, which is an invalid
    // parameter.
    EXPECT_FALSE(DeleteFileA(""));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileTest, ADeletedFileStaysUsableThroughItsHandle) {
    const std::string path = PathOf("file.txt");
    HANDLE file = Open(path, CREATE_NEW);
    // Deletion takes away the name at once, even with a handle open. The data stays reachable
    // through the handle, so the write, the rewind and the read below still work.
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    EXPECT_FALSE(Exists(path));
    ASSERT_TRUE(filestest::Write(file, "still here"));
    ASSERT_EQ(SetFilePointer(file, 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_EQ(Read(file), "still here");
    CloseHandle(file);
}

struct Move {
    const char* name;
    bool targetExists;
    DWORD flags;
    BOOL moves;
    DWORD lastError;
};

class Moves : public FileTest, public ::testing::WithParamInterface<Move> {};

TEST_P(Moves, ReplaceATargetOnlyWhenAsked) {
    const Move& c = GetParam();
    const std::string from = PathOf("from.txt"), to = PathOf("to.txt");
    WriteText(from, "moved");
    if (c.targetExists)
        WriteText(to, "target");

    SetLastError(kUntouched);
    EXPECT_EQ(MoveFileExA(from.c_str(), to.c_str(), c.flags), c.moves);
    EXPECT_EQ(GetLastError(), c.lastError);
    EXPECT_EQ(Exists(from), !c.moves);
    // ReadText is expected to give an empty text for a missing file, which covers the refused
    // moves that had no target.
    EXPECT_EQ(ReadText(to), c.moves ? "moved" : c.targetExists ? "target" : "");
}

// The two refused flags are tried with no target present, so the flag itself is the cause of
// ERROR_INVALID_PARAMETER and not a name already taken.
INSTANTIATE_TEST_SUITE_P(
    Files, Moves,
    ::testing::Values(Move{"ToANewName", false, 0, TRUE, kUntouched},
                      Move{"OntoAFile", true, 0, FALSE, ERROR_ALREADY_EXISTS},
                      Move{"ReplacingAFile", true, MOVEFILE_REPLACE_EXISTING, TRUE, kUntouched},
                      Move{"WriteThrough", false, MOVEFILE_WRITE_THROUGH, TRUE, kUntouched},
                      Move{"CopyAllowedIsRefused", false, MOVEFILE_COPY_ALLOWED, FALSE,
                           ERROR_INVALID_PARAMETER},
                      Move{"DelayUntilRebootIsRefused", false, MOVEFILE_DELAY_UNTIL_REBOOT, FALSE,
                           ERROR_INVALID_PARAMETER}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTest, MoveFailuresNameWhatIsMissing) {
    const std::string file = PathOf("file.txt");
    WriteText(file, "x");
    SetLastError(kUntouched);
    EXPECT_FALSE(MoveFileExA(PathOf("missing.txt").c_str(), PathOf("to.txt").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetLastError(kUntouched);
    // The source exists here, so the error speaks of the target's folder.
    // MOVEFILE_REPLACE_EXISTING does not make that folder.
    EXPECT_FALSE(MoveFileExA(file.c_str(), PathOf("missing/to.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    SetLastError(kUntouched);
    EXPECT_FALSE(MoveFileExA(file.c_str(), nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(Exists(file));

    // A folder moves like a file.
    std::filesystem::create_directory(PathOf("folder"));
    EXPECT_TRUE(MoveFileExA(PathOf("folder").c_str(), PathOf("renamed").c_str(), 0));
    EXPECT_EQ(GetFileAttributesA(PathOf("renamed").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

TEST_F(FileTest, MovesStayOnOneFileSystem) {
    struct stat here {
    }, shm{};
    // The test needs two file systems. When the devices are equal a plain rename would succeed, so
    // the test is skipped.
    if (::stat(m_folder.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    const std::string from = PathOf("file.txt");
    WriteText(from, "x");
    // The process id keeps test processes running at the same time from sharing this name, which
    // lies outside the test's own folder.
    const std::string to = "/dev/shm/vx-files-test-" + std::to_string(::getpid());
    SetLastError(kUntouched);
    // A move between file systems would need a copy, and none is made: the source stays and
    // nothing appears at the target.
    EXPECT_FALSE(MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    EXPECT_TRUE(Exists(from));
    EXPECT_FALSE(Exists(to));
}

TEST_F(FileTest, CreateDirectoryMakesAPrivateFolder) {
    const std::string folder = PathOf("new");
    SetLastError(kUntouched);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_EQ(GetLastError(), kUntouched);
    // Mode 0700 gives access to the owner alone, although no security attributes were passed.
    EXPECT_EQ(Mode(folder), 0700);

    const struct {
        std::string path;
        DWORD lastError;
    } refused[] = {{folder, ERROR_ALREADY_EXISTS},
                   {PathOf("file.txt"), ERROR_ALREADY_EXISTS},
                   {PathOf("missing/new"), ERROR_PATH_NOT_FOUND},
                   {"", ERROR_PATH_NOT_FOUND}};
    // The table above holds only path texts, so the file may be made after it, but it must exist
    // before the loop for its row to give ERROR_ALREADY_EXISTS.
    WriteText(PathOf("file.txt"), "x");
    for (const auto& c : refused) {
        SetLastError(kUntouched);
        EXPECT_FALSE(CreateDirectoryA(c.path.c_str(), nullptr)) << c.path;
        EXPECT_EQ(GetLastError(), c.lastError) << c.path;
    }
}

} // namespace
