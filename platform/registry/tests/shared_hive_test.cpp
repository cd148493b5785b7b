// Several processes and a read-only hive.

#include "core/state_root.h"
#include "registry/hive.h"

#include <platform/reg_file.h>
#include <platform/registry.h>

#include "registry/tests/empty_hives.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"
#include "tests/support/vxtest_registry_snapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

using vxtest::registry::Get;
using vxtest::registry::Set;

namespace {

using SharedHive = registrytest::EmptyHives;

// Both writers overwrite one value at the same time, and each exits with an error if it reads back
// a mixture. Whichever commits last decides the final value, so either letter is accepted but
// never a blend.
TEST_F(SharedHive, TwoProcessesWritingTheSameKeysLeaveOneWritersWholeValue) {
    const int iterations = 500;
    const std::string writer = vxtest::BinDir() + "/registry_writer";
    // Both processes are started before either is waited for, otherwise they would run one after
    // the other.
    vxtest::ChildProcess a({writer, "A", std::to_string(iterations)});
    vxtest::ChildProcess b({writer, "B", std::to_string(iterations)});
    EXPECT_EQ(a.Wait(), 0) << a.ErrorOutput();
    EXPECT_EQ(b.Wait(), 0) << b.ErrorOutput();

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
    const auto data = Get(key, "Data");
    ASSERT_TRUE(data);
    // Iterations count from 0, so a writer's last value ends in ":499".
    const std::string tail = ":" + std::to_string(iterations - 1);
    EXPECT_TRUE(data->second == std::string(2000, 'A') + tail ||
                data->second == std::string(2000, 'B') + tail);
    RegCloseKey(key);

    sqlite3* db = nullptr;
    // Opens the hive's file directly with SQLite, read-only so that the check cannot change it.
    // For a sound database, integrity_check returns a single row with the text "ok".
    const auto file = platform::MachineDir() / platform::Hive::kFileName;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "ok");
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

// A caller that keeps what it read asks the change count whether to read
// again: reads leave it, and a write of this process or a commit of another
// process moves it.
TEST_F(SharedHive, TheChangeCountMovesWithEachWriteAndOnlyThen) {
    const auto count = [] {
        ULONGLONG value = 0;
        EXPECT_EQ(VxRegChangeCount(HKEY_LOCAL_MACHINE, &value), ERROR_SUCCESS);
        return value;
    };
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Counted", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    // Taken after the key was created, because creating it is a write and would move the count.
    const ULONGLONG start = count();
    // A read that finds nothing must leave the count alone as well.
    EXPECT_FALSE(Get(key, "Value"));
    EXPECT_EQ(count(), start);

    ASSERT_EQ(vxtest::registry::SetDword(key, "Value", 1), ERROR_SUCCESS);
    const ULONGLONG afterOwnWrite = count();
    // Only a difference is asked for, so callers should compare counts for equality and not rely
    // on the size of a step.
    EXPECT_NE(afterOwnWrite, start);
    EXPECT_EQ(count(), afterOwnWrite);

    // One iteration in a child process is enough to commit changes this process did not make.
    vxtest::ChildProcess other({vxtest::BinDir() + "/registry_writer", "A", "1"});
    ASSERT_EQ(other.Wait(), 0) << other.ErrorOutput();
    const ULONGLONG afterOtherWrite = count();
    EXPECT_NE(afterOtherWrite, afterOwnWrite);
    EXPECT_EQ(count(), afterOtherWrite);
    RegCloseKey(key);

    // The 7 shows that a call refused for its handle leaves the output alone.
    ULONGLONG untouched = 7;
    EXPECT_EQ(VxRegChangeCount(HKEY_LOCAL_MACHINE, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(VxRegChangeCount(reinterpret_cast<HKEY>(0x1234), &untouched), ERROR_INVALID_HANDLE);
    EXPECT_EQ(untouched, 7u);
}

TEST_F(SharedHive, AReadOnlyMarkerLetsRecordsReadAndRefusesEveryWrite) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Must be stored before the marker exists, since nothing can be written to this hive
    // afterwards.
    ASSERT_EQ(vxtest::registry::SetDword(key, "ServerPort", 8080), ERROR_SUCCESS);
    RegCloseKey(key);
    const auto before = vxtest::registry::Take(HKEY_LOCAL_MACHINE);
    const auto marker = platform::MachineDir() / platform::Hive::kReadOnlyMarker;
    // The temporary stream closes at the end of the statement, so the file is in place before the
    // next registry call. That the calls below are refused shows the marker also counts for a
    // process already using the hive.
    std::ofstream(marker).put('\n');

    const REGSAM writeAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
    // The key exists, yet asking for write rights is refused at the open and not at the first
    // write.
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings", 0, nullptr, 0,
                              writeAccess, nullptr, &key, nullptr),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\New", &key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // 8080 is 0x1F90, stored low byte first.
    EXPECT_EQ(Get(key, "ServerPort")->second, std::string("\x90\x1f\0\0", 4));
    RegCloseKey(key);
    EXPECT_EQ(vxtest::registry::SetDword(HKEY_LOCAL_MACHINE, "x", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings"),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, nullptr), ERROR_ACCESS_DENIED);
    platform::RegFileError error;
    EXPECT_FALSE(platform::ImportRegFile("REGEDIT4\n[HKEY_CURRENT_USER\\Software\\Fine]\n\n"
                                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk]\n\"v\"=\"x\"\n",
                                         error));
    EXPECT_EQ(error.line, 4);
    EXPECT_NE(error.message.find("read-only"), std::string::npos) << error.message;
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE), before);
    // The import is all or nothing: the user key that came before the failure must not remain.
    EXPECT_TRUE(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Fine").empty());

    // The user's hive is not affected, and the machine hive recovers.
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Fine", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // Removing the marker is enough to make the hive writable again within the same process.
    std::filesystem::remove(marker);
    EXPECT_EQ(vxtest::registry::SetDword(HKEY_LOCAL_MACHINE, "x", 1), ERROR_SUCCESS);
}

} // namespace
