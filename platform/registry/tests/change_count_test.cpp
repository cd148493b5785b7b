// The change count across connections: a write committed through one hive
// connection moves the count another connection reads, whether the count
// comes from the shared counter file or, where that cannot be had, from
// SQLite.

#include "registry/hive.h"

#include <platform/registry.h>

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// One way of getting the count; the name becomes the test's suffix.
struct ChangeCountCase {
    const char* name;
    bool counterBlocked; // a directory where the counter file would go
};

class ChangeCountAcrossConnections : public testing::TestWithParam<ChangeCountCase> {};

TEST_P(ChangeCountAcrossConnections, AWriteOfOneMovesTheCountOfTheOther) {
    const fs::path dir = vxtest::NewStatePath("hive");
    fs::create_directories(dir);
    // With a directory of that name in place before either hive opens, no regular counter file can
    // be made there.
    if (GetParam().counterBlocked)
        fs::create_directories(dir / platform::ChangeCounter::kFileName);
    // Two Hive objects on one directory stand in for two processes sharing it.
    platform::Hive writer(dir, platform::Hive::kMachineLevel);
    platform::Hive reader(dir, platform::Hive::kMachineLevel);
    const auto count = [](platform::Hive& hive) {
        uint64_t value = 0;
        EXPECT_EQ(hive.ChangeCount(value), ERROR_SUCCESS);
        return value;
    };
    // The value differs between calls, so the second write really changes the stored data.
    const auto write = [&](DWORD number) {
        EXPECT_EQ(writer.Transact(true,
                                  [&] {
                                      return writer.SetValue(platform::Hive::kRoot, "Number", REG_DWORD,
                                                             reinterpret_cast<const uint8_t*>(&number),
                                                             sizeof number);
                                  }),
                  ERROR_SUCCESS);
    };

    write(1);
    const uint64_t first = count(reader);
    // Asking for the count must not itself move it.
    EXPECT_EQ(count(reader), first);
    platform::RegValue value;
    // A transaction that only reads, passing false where the write passes true, must leave the
    // count alone.
    EXPECT_EQ(
        reader.Transact(false, [&] { return reader.QueryValue(platform::Hive::kRoot, "Number", value); }),
        ERROR_SUCCESS);
    EXPECT_EQ(count(reader), first) << "a read moved the count";

    write(2);
    const uint64_t second = count(reader);
    // Only a difference is required: neither the direction nor the size of the step is part of the
    // contract.
    EXPECT_NE(second, first);
    EXPECT_EQ(count(reader), second);
    // Confirms that each case took its intended route: a regular file exists in the first, and the
    // directory still blocks it in the second.
    EXPECT_EQ(fs::is_regular_file(dir / platform::ChangeCounter::kFileName), !GetParam().counterBlocked);
}

INSTANTIATE_TEST_SUITE_P(Registry, ChangeCountAcrossConnections,
                         testing::Values(ChangeCountCase{"SharedCounter", false},
                                         ChangeCountCase{"SqliteDataVersion", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
