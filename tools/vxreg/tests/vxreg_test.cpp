// vxreg as a program: every case runs it as a separate process on this
// test's state root.

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_registry_snapshot.h"
#include "tools/vxreg/value_text.h"

#include <platform/registry.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using vxtest::registry::Get;
using vxtest::registry::Set;

namespace {

namespace fs = std::filesystem;

using Result = vxtest::ProgramResult;

// Binary mode keeps the line ends as they are, so the result can be compared byte for byte with a
// program's output.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

fs::path Scratch(const char* name) {
    return fs::path(vxtest::StateRoot()) / name;
}

// command runs vxreg: by default the build tree's, as this user; in
// another state root when one is given.
Result Vxreg(std::vector<std::string> args, std::vector<std::string> command = {},
             const std::string& stateRoot = "") {
    if (command.empty())
        command = {vxtest::BinDir() + "/vxreg"};
    // command may be a prefix such as setpriv and env with their own options; args go last, so
    // that they reach vxreg.
    command.insert(command.end(), args.begin(), args.end());
    vxtest::ChildEnvironment environment;
    if (!stateRoot.empty())
        environment.set.push_back("VX_STATE_ROOT=" + stateRoot);
    return vxtest::RunProgram(command, environment);
}

// The first folder on the way to path (path included) that other users may
// not pass through, or an empty path.
fs::path ClosedToOthers(fs::path path) {
    // Climbs from path to the root folder, so /tmp/a is checked as /tmp/a, /tmp and /. A folder
    // that cannot be examined counts as closed. The root is its own parent, which ends the loop.
    for (;; path = path.parent_path()) {
        struct stat st = {};
        if (stat(path.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return path;
        if (path == path.parent_path())
            return {};
    }
}

// Copies the program and the libraries it loads from the build tree into dir,
// so that another user can run it whatever the modes of the folders that
// hold the build tree. Gives the command that runs the copy.
std::vector<std::string> CopyForOtherUsers(const fs::path& program, const fs::path& dir) {
    fs::create_directories(dir);
    std::vector<fs::path> files = {program};
    const vxtest::ProgramResult ldd = vxtest::RunProgram({"/usr/bin/ldd", program.string()});
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(ldd.status, 0) << ldd.err;
    // Lines read "libname.so => /path/libname.so (0x...)" or "... => not found".
    std::istringstream lines(ldd.out);
    // Both sides of the comparison below are canonical, so a symbolic link in the build path does
    // not hide a match.
    const fs::path libDir = fs::canonical(vxtest::LibDir());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, arrow, path;
        std::error_code ec;
        // Only libraries from the build tree are copied; the system's are there for every user.
        // Lines without an arrow do not match and are skipped, and the error_code overload turns a
        // path that cannot be resolved into a mismatch instead of an exception.
        if (words >> name >> arrow >> path && arrow == "=>" &&
            fs::canonical(fs::path(path).parent_path(), ec) == libDir)
            files.push_back(path);
    }
    for (const auto& file : files) {
        const fs::path copy = dir / file.filename();
        fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
        // Mode 0755, whatever the mode of the source file: others may read and run the copy but
        // not change it.
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    // The library path is set through env inside the command, so the result can be appended to
    // another prefix and needs nothing from the caller's environment.
    return {"/usr/bin/env", "LD_LIBRARY_PATH=" + dir.string(), (dir / program.filename()).string()};
}

// The temporary stream closes at the end of the statement, so a program started next finds the
// whole text in the file.
void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The caller closes the returned key.
HKEY Create(HKEY root, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// Fills both hives with values that are awkward to carry as text, exports them, deletes them,
// imports the file and compares snapshots taken before and after.
TEST(Vxreg, ExportThenImportGivesBackTheSameHives) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = Create(root, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3");
        // The explicit length keeps the terminating NUL, which a plain literal would lose: 21
        // characters and the NUL make 22.
        ASSERT_EQ(Set(key, "9003", REG_SZ, std::string("pop.example.net;110;1\0", 22)), ERROR_SUCCESS);
        ASSERT_EQ(Set(key, "", REG_EXPAND_SZ, std::string("%TEMP%\\\"x\"\0", 11)), ERROR_SUCCESS);
        // Bytes of 0x80 are negative where char is signed, so a hex writer that extends the sign
        // would spoil them.
        ASSERT_EQ(Set(key, "raw", REG_BINARY, std::string(97, '\x80')), ERROR_SUCCESS);
        // Stored without a terminating NUL, and the round trip must not add one.
        ASSERT_EQ(Set(key, "text without nul", REG_SZ, "abc"), ERROR_SUCCESS);
        ASSERT_EQ(Set(key, "empty", REG_SZ, ""), ERROR_SUCCESS);
        // Two items with a NUL each, and one more NUL that closes the list: five bytes.
        ASSERT_EQ(Set(key, "multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5)), ERROR_SUCCESS);
        ASSERT_EQ(vxtest::registry::SetDword(key, "AvailPorts", 32), ERROR_SUCCESS);
        RegCloseKey(key);
        // A key without values has to survive the trip as well.
        RegCloseKey(
            Create(root, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\FRIEND1\\mail.example"));
    }
    const auto machine = vxtest::registry::Take(HKEY_LOCAL_MACHINE);
    const auto user = vxtest::registry::Take(HKEY_CURRENT_USER);
    const fs::path exported = Scratch("hives.reg");
    ASSERT_EQ(Vxreg({"export", exported}).status, 0);

    // With SOFTWARE gone from both hives, whatever the later snapshots find there came from the
    // file.
    ASSERT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_SUCCESS);
    ASSERT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE"), ERROR_SUCCESS);
    const Result imported = Vxreg({"import", exported});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE), machine);
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER), user);

    // Exporting the imported hives must give the same bytes again, so the order of keys and values
    // has to be kept too.
    const Result again = Vxreg({"export", "-"});
    ASSERT_EQ(again.status, 0);
    EXPECT_EQ(again.out, ReadFile(exported));
}

TEST(Vxreg, AMalformedFileIsRefusedWithItsLineAndChangesNothing) {
    HKEY key = Create(HKEY_CURRENT_USER, "SOFTWARE\\Torlesk\\Kept");
    ASSERT_EQ(Set(key, "v", REG_SZ, std::string("before\0", 7)), ERROR_SUCCESS);
    RegCloseKey(key);
    const auto machine = vxtest::registry::Take(HKEY_LOCAL_MACHINE);
    const auto user = vxtest::registry::Take(HKEY_CURRENT_USER);

    const fs::path bad = Scratch("bad.reg");
    Write(bad, "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Kept]\r\n\"v\"=\"after\"\r\n"
               "[-HKEY_CURRENT_USER\\SOFTWARE\\Torlesk]\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\r\n"
               "\"n\"=dword:1\r\n\"broken\"=hex:01,02,zz\r\n");
    const Result result = Vxreg({"import", bad});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("bad.reg:8:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("nothing was imported"), std::string::npos) << result.err;
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE), machine);
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER), user);

    // A file that cannot be opened ends with the same status as one that cannot be parsed.
    EXPECT_EQ(Vxreg({"import", Scratch("missing.reg")}).status, 1);
}

// Sets values of several types and reads them back through the program, then checks the stored
// bytes, the text of the whole key, deletion, and the exit status of refused commands.
TEST(Vxreg, QuerySetAndDelete) {
    const std::string key = "HKLM\\SOFTWARE\\Torlesk\\ThinClient";
    // shown is what query prints, which may differ from what was given: 0x4b comes back as decimal
    // 75. A type given by number, here 11, takes and shows hex digits.
    const struct {
        std::vector<std::string> name;
        std::vector<std::string> data;
        const char* shown;
    } cases[] = {
        {{"-v", "Server"}, {"-d", "accel.example.net"}, "accel.example.net"},
        {{"-v", "QF"}, {"-t", "REG_DWORD", "-d", "0x4b"}, "75"},
        {{"-v", "Path"}, {"-t", "REG_EXPAND_SZ", "-d", "%TEMP%\\x"}, "%TEMP%\\x"},
        {{"-v", "List"}, {"-t", "REG_MULTI_SZ", "-d", "a\\0b"}, "a\\0b"},
        {{"-v", "Raw"}, {"-t", "REG_BINARY", "-d", "00ff10"}, "00ff10"},
        {{"-ve"}, {"-t", "11", "-d", "0102"}, "0102"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> set = {"set", key}, query = {"query", key};
        set.insert(set.end(), c.name.begin(), c.name.end());
        set.insert(set.end(), c.data.begin(), c.data.end());
        query.insert(query.end(), c.name.begin(), c.name.end());
        ASSERT_EQ(Vxreg(set).status, 0) << c.shown;
        const Result shown = Vxreg(query);
        EXPECT_EQ(shown.status, 0) << c.shown;
        EXPECT_EQ(shown.out, std::string(c.shown) + "\n");
    }
    HKEY thin = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\ThinClient", 0, KEY_READ, &thin),
              ERROR_SUCCESS);
    // Read through the API in this process, so an error that parsing and formatting share cannot
    // cancel out: 75 must be stored as 4b 00 00 00, and the list with both of its closing NULs.
    EXPECT_EQ(*Get(thin, "QF"), std::make_pair(DWORD(REG_DWORD), std::string("\x4b\0\0\0", 4)));
    EXPECT_EQ(*Get(thin, "List"), std::make_pair(DWORD(REG_MULTI_SZ), std::string("a\0b\0\0", 5)));
    RegCloseKey(thin);

    const Result section = Vxreg({"query", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\ThinClient"});
    // rfind from position 0 can match only at the start, which makes this a prefix test. Server
    // was set first and is expected first, although List would precede it by name.
    EXPECT_EQ(section.out.rfind("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\ThinClient]\n\"Server\"=", 0), 0u)
        << section.out;

    EXPECT_EQ(Vxreg({"delete", key, "-v", "QF"}).status, 0);
    EXPECT_EQ(Vxreg({"query", key, "-v", "QF"}).status, 1);
    // Deletes the parent key, so the query that follows must find key gone with it.
    EXPECT_EQ(Vxreg({"delete", "HKLM\\SOFTWARE\\Torlesk"}).status, 0);
    const Result missing = Vxreg({"query", key});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("not found"), std::string::npos) << missing.err;

    // Status 2 is for arguments that are rejected, status 1 for a key that is refused. 4294967296
    // is one more than a DWORD holds, and 0g has a digit that is not hex. The bare HKLM checks
    // that a root cannot be deleted.
    const struct {
        std::vector<std::string> args;
        int status;
    } refused[] = {
        {{"set", key, "-v", "x", "-t", "REG_WORD", "-d", "1"}, 2},
        {{"set", key, "-v", "x", "-t", "REG_DWORD", "-d", "4294967296"}, 2},
        {{"set", key, "-v", "x", "-t", "REG_BINARY", "-d", "0g"}, 2},
        {{"set", key, "-d", "1"}, 2},
        {{"query"}, 2},
        {{"frobnicate", key}, 2},
        {{"set", "HKEY_NOWHERE\\x", "-v", "x", "-d", "1"}, 1},
        {{"delete", "HKLM"}, 1},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Vxreg(c.args).status, c.status) << c.args[0] << " " << c.args.back();
    // Builds a path of 511 keys below the root, which set must refuse with the wording that
    // Describe has for ERROR_INVALID_PARAMETER.
    std::string tooDeep = "HKLM";
    for (int level = 0; level < 511; ++level)
        tooDeep += "\\k";
    const Result deep = Vxreg({"set", tooDeep, "-v", "x", "-d", "1"});
    EXPECT_EQ(deep.status, 1);
    EXPECT_NE(deep.err.find("512 levels"), std::string::npos) << deep.err;
}

// A machine hive that this user may not write (file and directory modes),
// once as a writer leaves it (with the write-ahead log and its index) and
// once after a clean close (without them). The programs run in a state root
// of their own, which this process leaves alone. Root is not held back by
// modes, so as root the reader runs as nobody, from a copy of vxreg in a
// folder open to it.
TEST(Vxreg, AReadOnlyHiveFileAndDirectoryAreReadButNotWritten) {
    const fs::path root = fs::path(vxtest::StateRoot()) / "readonly";
    const fs::path machine = root / "machine";
    fs::create_directories(root / "users");
    // Stays empty unless the test runs as root, and Vxreg then falls back to the build tree's
    // program.
    std::vector<std::string> asUser;
    if (geteuid() == 0) {
        const char* setpriv = "/usr/bin/setpriv";
        if (access(setpriv, X_OK) != 0)
            GTEST_SKIP() << "running as root without setpriv to drop privileges";
        // The check starts above the state root, because the state root itself is opened to others
        // just below.
        if (const fs::path closed = ClosedToOthers(fs::path(vxtest::StateRoot()).parent_path());
            !closed.empty())
            GTEST_SKIP() << "nobody cannot reach the state root: " << closed
                         << " is closed to other users (set TMPDIR to an open folder)";
        for (const fs::path& dir : {fs::path(vxtest::StateRoot()), root})
            fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
        // The supplementary groups are cleared too, since one of root's could still grant access.
        asUser = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
        const auto copy = CopyForOtherUsers(fs::path(vxtest::BinDir()) / "vxreg",
                                            fs::path(vxtest::StateRoot()) / "programs");
        asUser.insert(asUser.end(), copy.begin(), copy.end());
        // The set under HKCU further down has to succeed, so the other user gets a folder that it
        // owns and can write to.
        fs::create_directories(root / "users" / "65534");
        ASSERT_EQ(chown((root / "users" / "65534").c_str(), 65534, 65534), 0);
        fs::permissions(root / "users", fs::perms::all);
    }
    const fs::path fixture = root / "fixture.reg";
    Write(fixture, "REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Fine]\n\"a\"=\"b\"\n"
                   "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk]\n\"v\"=\"x\"\n");
    // Others need to read it, because as root the import runs under another user.
    fs::permissions(fixture, fs::perms::owner_read | fs::perms::others_read);
    const std::string http = "HKLM\\SOFTWARE\\Torlesk\\Client\\HTTPSettings";
    // Runs as the current user while the modes still allow it, and so leaves the machine hive that
    // both passes read.
    ASSERT_EQ(Vxreg({"set", http, "-v", "Server", "-d", "accel"}, {}, root).status, 0);
    const std::string before = Vxreg({"export", "-", "HKLM"}, {}, root).out;

    // One pass: takes away write permission, runs the reader's commands, gives the permission back
    // and checks that the hive still exports the same text.
    const auto readOnly = [&](const char* how) {
        SCOPED_TRACE(how);
        const auto readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
        for (const auto& entry : fs::directory_iterator(machine))
            fs::permissions(entry.path(), readable);
        // The folder keeps its execute bits, so the files in it can be reached, but without write
        // permission nothing can be created beside them.
        fs::permissions(machine,
                        readable | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);

        const Result read = Vxreg({"query", http, "-v", "Server"}, asUser, root);
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, "accel\n");
        const Result write = Vxreg({"set", http, "-v", "Server", "-d", "elsewhere"}, asUser, root);
        EXPECT_EQ(write.status, 1);
        EXPECT_NE(write.err.find("access denied"), std::string::npos) << write.err;
        EXPECT_EQ(Vxreg({"delete", http}, asUser, root).status, 1);
        const Result imported = Vxreg({"import", fixture}, asUser, root);
        EXPECT_EQ(imported.status, 1);
        EXPECT_NE(imported.err.find("fixture.reg:4: access denied"), std::string::npos) << imported.err;
        // Only the machine hive is closed; the user's own must still take a value.
        EXPECT_EQ(Vxreg({"set", "HKCU\\Software\\Fine", "-v", "a", "-d", "b"}, asUser, root).status, 0);

        // The modes go back, so that the second pass can start from a hive that its owner may
        // write.
        fs::permissions(machine, fs::perms::owner_all);
        for (const auto& entry : fs::directory_iterator(machine))
            fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(Vxreg({"export", "-", "HKLM"}, {}, root).out, before);
    };

    // Guards the premise of the first pass: the index of the write-ahead log is still there.
    ASSERT_TRUE(fs::exists(machine / "hive.db-shm"));
    readOnly("left by a writer");

    sqlite3* db = nullptr;
    // sqlite3_open alone does not read the file, so a query follows it. When the last connection
    // then closes, SQLite moves the log into the database and removes the log and its index, which
    // sets up the second pass.
    ASSERT_EQ(sqlite3_open((machine / "hive.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "SELECT count(*) FROM keys", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_FALSE(fs::exists(machine / "hive.db-shm"));
    readOnly("closed cleanly");
}

// Takes each text to bytes with ParseData and back with FormatData, without running the program.
TEST(VxregValueText, ParsesAndFormatsEachType) {
    // REG_SZ gains one NUL, so an empty text becomes one byte. REG_MULTI_SZ gets a NUL after each
    // item and one at the end, six bytes for x and yz. Formatting settles on one form: 0x10 is
    // shown as 16 and 7F80 in lower case.
    const struct {
        const char* type;
        const char* text;
        std::string bytes;
        const char* shown;
    } cases[] = {
        {"REG_SZ", "a b", std::string("a b\0", 4), "a b"},
        {"REG_SZ", "", std::string(1, '\0'), ""},
        {"REG_DWORD", "4294967295", "\xff\xff\xff\xff", "4294967295"},
        {"REG_DWORD", "0x10", std::string("\x10\0\0\0", 4), "16"},
        {"REG_MULTI_SZ", "x\\0yz", std::string("x\0yz\0\0", 6), "x\\0yz"},
        {"REG_BINARY", "", "", ""},
        {"REG_NONE", "7F80", "\x7f\x80", "7f80"},
    };
    for (const auto& c : cases) {
        const auto type = vxreg::ParseType(c.type);
        ASSERT_TRUE(type) << c.type;
        const auto data = vxreg::ParseData(*type, c.text);
        ASSERT_TRUE(data) << c.text;
        EXPECT_EQ(std::string(data->begin(), data->end()), c.bytes) << c.text;
        EXPECT_EQ(vxreg::FormatData(*type, *data), c.shown) << c.text;
    }
    // A DWORD takes neither a sign nor trailing characters, and hex digits must come in pairs, so
    // abc is refused.
    EXPECT_FALSE(vxreg::ParseData(REG_DWORD, "-1"));
    EXPECT_FALSE(vxreg::ParseData(REG_DWORD, "12x"));
    EXPECT_FALSE(vxreg::ParseData(REG_BINARY, "abc"));
    EXPECT_EQ(vxreg::FormatData(REG_SZ, {'n', 'o'}), "6e6f"); // no NUL: shown as bytes
    // Two bytes do not make a DWORD, so they are shown as hex digits instead of a number.
    EXPECT_EQ(vxreg::FormatData(REG_DWORD, {1, 2}), "0102");
}

} // namespace
