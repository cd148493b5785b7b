// State laid out in advance by another local user: a runtime directory and a
// user directory of theirs, with the atom table a symbolic link to a file of
// theirs, an object file and window-directory files that look live. A process
// of this user (vx_state_user, a real second process) must refuse all of it,
// say why, and leave every file of the other user as it was.

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534; // nobody

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Everything under root as the other user would see it: names, kinds,
// owners, modes, contents (their sizes and hashes) and link targets.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> seen;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        std::string what = std::to_string(status.st_uid) + " " + std::to_string(status.st_mode);
        if (entry.is_symlink())
            what += " -> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            what += " " + std::to_string(entry.file_size()) + " bytes #" +
                    std::to_string(std::hash<std::string>()(ReadAll(entry.path())));
        seen[entry.path().string()] = what;
    }
    return seen;
}

// Makes path (a directory unless `target` is given, then a symbolic link) and
// gives it to the other user. Directories are open to all, so that a victim
// could write in them if it were fooled.
void MakeAsOther(const fs::path& path, const fs::path& target = {}) {
    if (target.empty()) {
        fs::create_directories(path);
        fs::permissions(path, fs::perms::all);
    } else {
        fs::create_symlink(target, path);
    }
    ASSERT_EQ(::lchown(path.c_str(), kOtherUser, kOtherUser), 0) << path;
}

void WriteAsOther(const fs::path& file, const std::string& text) {
    Write(file, text);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    ASSERT_EQ(::chown(file.c_str(), kOtherUser, kOtherUser), 0) << file;
}

// The other user's runtime and user directories, ready to catch the victim.
void LayOut(const fs::path& runtime, const fs::path& user, const fs::path& theirs) {
    MakeAsOther(theirs);
    WriteAsOther(theirs / "diary", "the other user's own text\n");
    MakeAsOther(runtime);
    MakeAsOther(runtime / "atoms", theirs / "diary");
    MakeAsOther(runtime / "objects");
    WriteAsOther(runtime / "objects" / "VxStateUser", "not a record of ours");
    // A window of process 1 whose lock nobody holds: a victim that trusted
    // the directory would clean it up.
    MakeAsOther(runtime / "windows");
    WriteAsOther(runtime / "windows" / "00000001.lock", "");
    WriteAsOther(runtime / "windows" / "000000010000fff0.win", "VXW1 1 1 3 0\nCls");
    MakeAsOther(user);
}

// Runs vx_state_user with only the state variables given (and a home of its
// own under `scratch`).
vxtest::ProgramResult RunStateUser(const std::vector<std::string>& variables, const fs::path& scratch) {
    vxtest::ChildEnvironment environment{{"VX_STATE_ROOT", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}, variables};
    environment.set.push_back("HOME=" + (scratch / "home").string());
    const std::string program = vxtest::BinDir() + "/vx_state_user";
    vxtest::ProgramResult outcome = vxtest::RunProgram({program}, environment);
    if (outcome.status != 0)
        ADD_FAILURE() << program << " did not run to its end";
    return outcome;
}

TEST(ForeignState, DirectoriesOfAnotherUserAreRefusedAndLeftAlone) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to lay out directories as another user";
    const std::string uid = std::to_string(::geteuid());
    const fs::path base = fs::path(vxtest::StateRoot()) / "foreign";
    const struct {
        const char* how;
        std::vector<std::string> variables; // relative paths are under the case's root
        fs::path runtime;
        fs::path user;
    } cases[] = {
        {"a state root", {"VX_STATE_ROOT=state"}, fs::path("state/run") / uid, fs::path("state/users") / uid},
        {"the XDG directories",
         {"XDG_RUNTIME_DIR=run", "XDG_DATA_HOME=data"},
         "run/torlesk",
         fs::path("data/torlesk/users") / uid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        for (const bool hostile : {false, true}) {
            const fs::path root = base / (std::string(c.how) + (hostile ? " (hostile)" : ""));
            fs::create_directories(root);
            std::vector<std::string> variables;
            for (const auto& variable : c.variables) {
                const auto equals = variable.find('=');
                variables.push_back(variable.substr(0, equals + 1) +
                                    (root / variable.substr(equals + 1)).string());
            }
            if (!hostile) {
                // The same set-up, laid out by nobody: everything works.
                const vxtest::ProgramResult clean = RunStateUser(variables, root);
                EXPECT_EQ(clean.out, "atom 1 0\nevent 1 0\nuser-hive 1 0\n") << clean.err;
                continue;
            }
            const fs::path theirs = root / "theirs";
            LayOut(root / c.runtime, root / c.user, theirs);
            const auto before = Snapshot(root);
            const vxtest::ProgramResult refused = RunStateUser(variables, root);
            EXPECT_EQ(refused.out, "atom 0 5\nevent 0 5\nuser-hive 0 5\n") << refused.err;
            EXPECT_NE(refused.err.find("refusing " + (root / c.runtime).string() + ": owned by user 65534"),
                      std::string::npos)
                << refused.err;
            EXPECT_NE(refused.err.find("refusing " + (root / c.user).string()), std::string::npos)
                << refused.err;
            EXPECT_EQ(Snapshot(root), before);
            EXPECT_EQ(ReadAll(theirs / "diary"), "the other user's own text\n");
        }
    }
}

} // namespace
