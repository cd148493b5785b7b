// The atom table and the window directory use only regular files of the
// user: a symbolic link planted under one of their names, pointing at a file
// of the user's, is never followed, read, written or locked.

#include "windows/tests/test_window.h"

#include "core/state_root.h"
#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;
using wintest::TestWindow;

namespace {

constexpr char kKept[] = "a file of the user that the link points at\n";

// A file outside the runtime directory that no link may change.
fs::path Target() {
    const fs::path target = fs::path(vxtest::StateRoot()) / "target.txt";
    std::ofstream(target, std::ios::binary) << kKept;
    return target;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path WindowsDir() {
    const fs::path dir = platform::RuntimeDir().value() / "windows";
    fs::create_directories(dir);
    return dir;
}

std::string HandleName(uintptr_t value) {
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(value));
    return name;
}

TEST(RuntimeFiles, ALinkedAtomTableIsRefused) {
    const fs::path target = Target();
    const fs::path atoms = platform::RuntimeDir().value() / "atoms";
    fs::remove(atoms);
    fs::create_symlink(target, atoms);
    SetLastError(0);
    EXPECT_EQ(RegisterWindowMessageA("VxThroughALink"), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadAll(target), kKept);
    fs::remove(atoms); // the table works again for later tests in this process
}

TEST(RuntimeFiles, ALinkedWindowEntryIsNotRead) {
    TestWindow mine("Real"); // this process is alive in the directory
    ASSERT_NE(mine.Handle(), nullptr);
    const fs::path record = fs::path(vxtest::StateRoot()) / "record";
    std::ofstream(record, std::ios::binary) << "VXW1 1 1 3 6\nClsLinked";
    const uintptr_t fake = (static_cast<uintptr_t>(::getpid()) << 32) | 0xffe0;
    const fs::path entry = WindowsDir() / (HandleName(fake) + ".win");
    fs::remove(entry);
    fs::create_symlink(record, entry);

    EXPECT_EQ(FindWindowA(nullptr, "Linked"), nullptr);
    EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(fake)));
    EXPECT_EQ(FindWindowA(nullptr, "Real"), mine.Handle());
}

TEST(RuntimeFiles, ACaptionIsNeverWrittenThroughALink) {
    TestWindow mine("Before");
    ASSERT_NE(mine.Handle(), nullptr);
    const fs::path target = Target();
    const auto name = HandleName(reinterpret_cast<uintptr_t>(mine.Handle()));
    fs::create_symlink(target, WindowsDir() / (name + ".tmp"));

    ASSERT_TRUE(SetWindowTextA(mine.Handle(), "After"));
    EXPECT_EQ(ReadAll(target), kKept);
    EXPECT_EQ(FindWindowA(nullptr, "After"), mine.Handle());
}

TEST(RuntimeFiles, ALinkedProcessLockIsNotTaken) {
    char name[16];
    std::snprintf(name, sizeof name, "%08x.lock", static_cast<unsigned>(::getpid()));
    const fs::path lock = WindowsDir() / name;
    if (fs::exists(fs::symlink_status(lock)))
        GTEST_SKIP() << "this process made a window before; run the test in a process of its own";
    const fs::path target = Target();
    fs::create_symlink(target, lock);

    TestWindow mine("Unreachable");
    ASSERT_NE(mine.Handle(), nullptr) << "the window itself still works in its process";
    // flock locks of two open files conflict even within one process.
    const int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the linked file was locked";
    ::close(fd);
    EXPECT_EQ(ReadAll(target), kKept);
    EXPECT_EQ(FindWindowA(nullptr, "Unreachable"), nullptr) << "published without its process lock";
}

} // namespace
