/*
 * Checks RasEnumEntriesA against a phonebook kept in the current user's registry, where each entry
 * is a key of its own. The tests follow a caller from the size probe to the full read, then cover
 * an empty phonebook, refused arguments and the lookup of the function in its library. The fixture
 * deletes the keys after each test, so no entry is counted twice.
 */
#include <platform/com.h>
#include <platform/ras.h>
#include <platform/reg_file.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A failed ASSERT_TRUE leaves only this helper, so the test goes on without its entries and fails
// at its counts.
void Seed(const std::string& text) {
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile("REGEDIT4\n" + text, error)) << error.line << ": " << error.message;
}

class Phonebook : public testing::Test {
protected:
    void TearDown() override { SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VxPlatform"); }
};

TEST_F(Phonebook, EntriesComeInTheStoresOrderAfterASizeProbe) {
    Seed("[HKEY_CURRENT_USER\\Software\\VxPlatform\\RAS\\Phonebook\\Office]\n"
         "[HKEY_CURRENT_USER\\Software\\VxPlatform\\RAS\\Phonebook\\home ISP]\n"
         "[HKEY_CURRENT_USER\\Software\\VxPlatform\\RAS\\Phonebook\\\xe8\x87\xaa\xe5\xae\x85]\n");
    // One structure is too small for three entries, but the failing call still reports the bytes
    // and the count needed. dwSize has to be filled in before the call.
    RASENTRYNAMEA probe{sizeof probe, {}};
    DWORD size = sizeof probe, count = 0;
    EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, &probe, &size, &count),
              static_cast<DWORD>(ERROR_BUFFER_TOO_SMALL));
    EXPECT_EQ(size, 3 * sizeof(RASENTRYNAMEA));
    EXPECT_EQ(count, 3u);

    // There is room for four, so the size must shrink from four structures to the three in use.
    // Only the first element's dwSize is set here; the call fills in the others.
    std::vector<RASENTRYNAMEA> entries(4);
    entries[0].dwSize = sizeof(RASENTRYNAMEA);
    size = static_cast<DWORD>(entries.size() * sizeof(RASENTRYNAMEA));
    ASSERT_EQ(RasEnumEntriesA(nullptr, nullptr, entries.data(), &size, &count), 0u);
    EXPECT_EQ(size, 3 * sizeof(RASENTRYNAMEA));
    ASSERT_EQ(count, 3u);
    std::vector<std::string> names;
    for (DWORD i = 0; i < count; ++i) {
        EXPECT_EQ(entries[i].dwSize, sizeof(RASENTRYNAMEA));
        names.push_back(entries[i].szEntryName);
    }
    // The order ignores case: by plain bytes "Office" would come before "home ISP", as capitals
    // sort first.
    EXPECT_EQ(names, (std::vector<std::string>{"home ISP", "Office", "\xe8\x87\xaa\xe5\xae\x85"}));
}

TEST_F(Phonebook, RefusalsAndAnEmptyPhonebook) {
    RASENTRYNAMEA entry{sizeof entry, {}};
    // count starts at 7, so the zero below must have been written by the call.
    DWORD size = sizeof entry, count = 7;
    EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, &entry, &size, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(size, 0u);

    // The buffer size stays right and only the structure's own size is wrong, which has an error
    // of its own.
    entry.dwSize = 261;
    size = sizeof entry;
    EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, &entry, &size, &count),
              static_cast<DWORD>(ERROR_INVALID_SIZE));
    // The right size is put back, so that each call below has a single mistake.
    entry.dwSize = sizeof entry;
    EXPECT_EQ(RasEnumEntriesA(nullptr, "C:\\other.pbk", &entry, &size, &count),
              static_cast<DWORD>(ERROR_CANNOT_OPEN_PHONEBOOK));
    EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, &entry, nullptr, &count),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, &entry, &size, nullptr),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Phonebook, TheDialUpLibraryGivesTheCall) {
    HMODULE library = LoadLibraryA("RASAPI32");
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(GetProcAddress(library, "RasEnumEntriesA"), reinterpret_cast<FARPROC>(&RasEnumEntriesA));
}

} // namespace
