// Directories and files that hold one user's state are used only when they
// are that user's alone; everything else is refused and left as it was.

#include "core/private_files.h"

#include <platform/errors.h>

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534; // nobody

// Removes what an earlier run left, so that the "missing" cases really start with nothing there.
fs::path Scratch(const char* name) {
    const fs::path dir = fs::path(vxtest::StateRoot()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// The default value stands for a path where nothing exists.
struct Status {
    bool exists = false;
    mode_t mode = 0;
    uid_t owner = 0;
};

// lstat describes a symbolic link itself, not its target, so a link case shows the link's own
// mode.
Status StatusOf(const fs::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return {};
    return {true, status.st_mode, status.st_uid};
}

// mkdir takes the umask off the mode, so chmod sets it again: under umask 022 a plain mkdir with
// 0770 would give 0750, and the group-writable case would test nothing.
void Make(const fs::path& dir, mode_t mode) {
    ASSERT_EQ(::mkdir(dir.c_str(), mode), 0);
    ASSERT_EQ(::chmod(dir.c_str(), mode), 0);
}

// Write permission for the group or others gets a directory refused, as someone else may already
// have put files in it. Read permission alone is only taken away: 0755 becomes 0700 and 0555
// becomes 0500.
TEST(PrivateDir, IsMadeOrCheckedAndNeverUsedWhenNotTheUsersAlone) {
    const bool root = ::geteuid() == 0;
    const struct {
        const char* how;
        std::function<void(const fs::path&)> layOut;
        bool usable;
        // For a refused path this is the mode it had before, since a refusal changes nothing. The
        // file's 0644 is 0666 less the umask 022 set below, and 0777 is the mode of the link
        // itself.
        mode_t modeAfter; // permission bits
        bool needsRoot = false;
    } cases[] = {
        {"missing", [](const fs::path&) {}, true, 0700},
        {"ours, private", [](const fs::path& d) { Make(d, 0700); }, true, 0700},
        {"ours, readable by all", [](const fs::path& d) { Make(d, 0755); }, true, 0700},
        {"ours, read-only", [](const fs::path& d) { Make(d, 0555); }, true, 0500},
        {"ours, writable by the group", [](const fs::path& d) { Make(d, 0770); }, false, 0770},
        {"ours, writable by all", [](const fs::path& d) { Make(d, 01777); }, false, 01777},
        {"a link to a private directory of ours",
         [](const fs::path& d) {
             // The target would pass on its own, so a refusal can only be due to the link.
             Make(d.string() + ".real", 0700);
             fs::create_symlink(d.string() + ".real", d);
         },
         false, 0777},
        {"a file", [](const fs::path& d) { std::ofstream(d) << "x"; }, false, 0644},
        {"another user's, private",
         [](const fs::path& d) {
             Make(d, 0700);
             ASSERT_EQ(::chown(d.c_str(), kOtherUser, kOtherUser), 0);
         },
         false, 0700, true},
    };
    const fs::path scratch = Scratch("private-dirs");
    ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Only root can give a directory away. The row is passed over by itself, because
        // GTEST_SKIP would end the whole test and lose the rows after it.
        if (c.needsRoot && !root) {
            std::printf("skipped \"%s\": needs root to make another user's directory\n", c.how);
            continue;
        }
        const fs::path dir = scratch / c.how;
        // A failed ASSERT inside layOut leaves only that function; the loop goes on with whatever
        // was laid out.
        c.layOut(dir);
        const Status before = StatusOf(dir);
        // Keeps an error left by an earlier row from passing for this one.
        SetLastError(0);
        EXPECT_EQ(platform::EnsurePrivateDir(dir), c.usable);
        const Status after = StatusOf(dir);
        ASSERT_TRUE(after.exists);
        EXPECT_EQ(after.mode & 07777, c.modeAfter);
        // A "missing" directory has no earlier owner to compare with.
        if (before.exists) {
            EXPECT_EQ(after.owner, before.owner);
        }
        if (!c.usable) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
    }
    // Missing parents are made as any directory is.
    EXPECT_TRUE(platform::EnsurePrivateDir(scratch / "new" / "parents" / "leaf"));
    EXPECT_EQ(StatusOf(scratch / "new" / "parents" / "leaf").mode & 07777, 0700u);
}

TEST(PrivateFile, OpensOnlyRegularFilesOfTheUser) {
    const fs::path scratch = Scratch("private-files");
    // The bait for the link case, whose flags include O_TRUNC: following the link would empty this
    // file.
    const fs::path target = scratch / "target";
    std::ofstream(target) << "kept";
    const struct {
        const char* how;
        std::function<void(const fs::path&)> layOut;
        // Where a path is to be refused, these are flags that would block, create or change
        // something if the open went through.
        int flags;
        bool opens;
        bool needsRoot = false;
    } cases[] = {
        {"a file of ours", [](const fs::path& f) { std::ofstream(f) << "ours"; }, O_RDWR, true},
        {"missing, created", [](const fs::path&) {}, O_RDWR | O_CREAT, true},
        {"a link to a file of ours", [&](const fs::path& f) { fs::create_symlink(target, f); },
         O_RDWR | O_CREAT | O_TRUNC | O_APPEND, false},
        {"a dangling link", [&](const fs::path& f) { fs::create_symlink(scratch / "nowhere", f); },
         O_RDWR | O_CREAT, false},
        {"a FIFO, which would block a reader",
         [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, O_RDONLY, false},
        {"a directory", [](const fs::path& f) { fs::create_directory(f); }, O_RDONLY, false},
        {"another user's file",
         [](const fs::path& f) {
             std::ofstream(f) << "theirs";
             ASSERT_EQ(::chown(f.c_str(), kOtherUser, kOtherUser), 0);
         },
         O_RDWR, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        if (c.needsRoot && ::geteuid() != 0) {
            std::printf("skipped \"%s\": needs root to make another user's file\n", c.how);
            continue;
        }
        const fs::path file = scratch / c.how;
        c.layOut(file);
        errno = 0;
        // If the FIFO were opened in the ordinary way, this call would wait for a writer and the
        // test would hang.
        const int fd = platform::OpenPrivateFile(file, c.flags);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            // No row asks for O_CLOEXEC, so the function must add it itself; otherwise programs
            // started later would inherit the descriptor.
            EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
            ::close(fd);
        } else {
            // The refused kinds all report EACCES, whatever errno a plain open would have given.
            EXPECT_EQ(errno, EACCES);
        }
    }
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
    // O_CREAT through the dangling link would have made this file.
    EXPECT_FALSE(fs::exists(scratch / "nowhere"));
}

} // namespace
