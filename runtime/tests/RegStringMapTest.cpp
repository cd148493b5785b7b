/*
 * Checks the map that loads the values of a registry key as texts, is changed in memory and is
 * written back by Save or by its destructor. Tests seed the key through their own handle, work on
 * the map, then look at the registry itself. Removing an entry only marks it, and the value goes
 * away at the next save. A map loaded read-only, or whose load failed, still takes changes but
 * stores none of them.
 */
#include "runtime/RegStringMap.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_registry_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using vxtest::registry::Get;
using vxtest::registry::Set;

namespace {

constexpr const char* kPop3Key = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3";

class RegStringMapTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kPop3Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                                  nullptr),
                  ERROR_SUCCESS);
    }
    // Deletes from the product key down, because one test also creates a sibling of POP3. Whatever
    // a test leaves would otherwise be loaded by the next.
    void TearDown() override {
        RegCloseKey(m_key);
        SHDeleteKeyA(HKEY_CURRENT_USER, "SOFTWARE\\Torlesk");
    }

    // Reads the names from the registry, not from a map, and sorts them so that tests need not
    // know the order in which values are enumerated.
    std::vector<std::string> StoredNames() {
        std::vector<std::string> names;
        auto snapshot = vxtest::registry::Take(m_key);
        for (const auto& value : snapshot[""])
            names.push_back(value.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    HKEY m_key = nullptr;
};

TEST_F(RegStringMapTest, LoadsEveryValueAsTextUpToItsFirstNul) {
    // The lengths are given because a std::string built from a literal alone would stop at its
    // first NUL: 21 characters and the NUL make 22 bytes.
    ASSERT_EQ(Set(m_key, "9003", REG_SZ, std::string("pop.example.net;110;2\0", 22)), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, "NoNul", REG_SZ, "full text"), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, "Inner", REG_BINARY, std::string("ab\0cd", 5)), ERROR_SUCCESS);
    // The number is stored low byte first, 41 00 00 00, so read as text it is "A" followed by a
    // NUL.
    ASSERT_EQ(vxtest::registry::SetDword(m_key, "Number", 0x41), ERROR_SUCCESS);
    // 256 bytes without a NUL are still taken whole; the next test shows 300 bytes being refused.
    ASSERT_EQ(Set(m_key, "Full", REG_SZ, std::string(256, 'x')), ERROR_SUCCESS);

    CRegStringMap map;
    ASSERT_TRUE(map.Load(HKEY_CURRENT_USER, kPop3Key));
    const std::pair<const char*, std::string> expected[] = {
        {"9003", "pop.example.net;110;2"}, {"NoNul", "full text"}, {"Inner", "ab"}, {"Number", "A"},
        {"Full", std::string(256, 'x')},
    };
    for (const auto& [name, text] : expected) {
        CString found;
        EXPECT_TRUE(map.Lookup(name, found)) << name;
        EXPECT_EQ(found, text.c_str()) << name;
    }
    // A failed lookup must leave the caller's string alone, so a default put there beforehand
    // survives.
    CString untouched = "untouched";
    EXPECT_FALSE(map.Lookup("9003 ", untouched));
    EXPECT_FALSE(map.Lookup("nonul", untouched)); // names compare exactly
    EXPECT_EQ(untouched, "untouched");
}

TEST_F(RegStringMapTest, AValueTooLargeForTheBuffersEndsTheLoading) {
    ASSERT_EQ(Set(m_key, "before", REG_SZ, std::string("1\0", 2)), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, "big", REG_SZ, std::string(299, 'x') + '\0'), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, "after", REG_SZ, std::string("2\0", 2)), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, std::string(256, 'n').c_str(), REG_SZ, std::string("3\0", 2)), ERROR_SUCCESS);

    CRegStringMap map;
    // Load still reports success when it stops early. Values are met in the order they were
    // created here, so "before" is in the map while "after" is lost along with "big"; a caller
    // cannot tell this from a complete load.
    ASSERT_TRUE(map.Load(HKEY_CURRENT_USER, kPop3Key));
    CString text;
    EXPECT_TRUE(map.Lookup("before", text));
    EXPECT_FALSE(map.Lookup("big", text));
    EXPECT_FALSE(map.Lookup("after", text));

    // A name longer than 255 characters ends it too.
    RegDeleteValueA(m_key, "big");
    CRegStringMap again;
    ASSERT_TRUE(again.Load(HKEY_CURRENT_USER, kPop3Key));
    EXPECT_TRUE(again.Lookup("after", text));
    EXPECT_FALSE(again.Lookup(std::string(256, 'n').c_str(), text));
}

TEST_F(RegStringMapTest, ClearAllThenSetAtThenSaveLeavesExactlyThoseNames) {
    for (const char* name : {"9001", "9002", "9003"})
        ASSERT_EQ(Set(m_key, name, REG_SZ, std::string("old\0", 4)), ERROR_SUCCESS);
    CRegStringMap map;
    ASSERT_TRUE(map.Load(HKEY_CURRENT_USER, kPop3Key));
    // The three loaded entries are marked, not dropped. Setting "9002" again revives it with its
    // new text, while "9001" and "9003" stay marked and lose their values in Save.
    map.ClearAll();
    map.SetAt("9002", "mail.example.net;110;1");
    map.SetAt(CString("9010"), CString("smtp.example.net;25;1"));
    // A null text counts as an empty one and is stored as a lone NUL.
    map.SetAt("9011", nullptr);
    CString text = "untouched";
    EXPECT_FALSE(map.Lookup("9001", text));
    EXPECT_EQ(text, "untouched");
    map.Save();
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"9002", "9010", "9011"}));
    EXPECT_EQ(*Get(m_key, "9002"),
              std::make_pair(DWORD(REG_SZ), std::string("mail.example.net;110;1\0", 23)));
    EXPECT_EQ(Get(m_key, "9011")->second, std::string(1, '\0'));
}

// The registry compares names without regard to case while the map does not:
// a cleared "Port7" and a new "port7" are two entries but one value, which
// must end up written, whatever order the map keeps them in.
TEST_F(RegStringMapTest, ANameSetAgainInOtherLettersIsWrittenNotDeleted) {
    // Forty pairs make it likely that both orders occur, the marked name before the new one and
    // after it. Deleting after writing would remove the new value of a pair, and the count or the
    // lookups below would show it.
    constexpr int kValues = 40;
    for (int i = 0; i < kValues; ++i)
        ASSERT_EQ(Set(m_key, ("Port" + std::to_string(i)).c_str(), REG_SZ, std::string("old\0", 4)),
                  ERROR_SUCCESS);
    CRegStringMap map;
    ASSERT_TRUE(map.Load(HKEY_CURRENT_USER, kPop3Key));
    map.ClearAll();
    for (int i = 0; i < kValues; ++i)
        map.SetAt(("PORT" + std::to_string(i)).c_str(), "new");
    map.Save();
    EXPECT_EQ(StoredNames().size(), static_cast<size_t>(kValues));
    for (int i = 0; i < kValues; ++i) {
        // A third spelling finds the value too, since the registry ignores case.
        const auto value = Get(m_key, ("port" + std::to_string(i)).c_str());
        ASSERT_TRUE(value) << i;
        EXPECT_EQ(value->second, std::string("new\0", 4)) << i;
    }
}

TEST_F(RegStringMapTest, AMissingKeyIsCreatedAndDestroyingTheMapStoresIt) {
    {
        // Save is not called: leaving the block destroys the map, and that writes the entry.
        CRegStringMap map;
        ASSERT_TRUE(
            map.Load(HKEY_CURRENT_USER, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\SMTP"));
        map.SetAt("9025", "smtp.example.net;25;1");
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\SMTP",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(Get(key, "9025")->second, std::string("smtp.example.net;25;1\0", 22));
    RegCloseKey(key);
}

TEST_F(RegStringMapTest, AKeyThatCanBeNeitherOpenedNorCreatedFailsTheLoadAndSavesNothing) {
    // While this marker file exists, the test registry refuses changes to the machine hive, so the
    // missing key can be neither opened nor created.
    const auto marker = std::filesystem::path(vxtest::StateRoot()) / "machine" / "hive.readonly";
    std::filesystem::create_directories(marker.parent_path());
    std::ofstream(marker).put('\n');
    {
        CRegStringMap map;
        EXPECT_FALSE(map.Load(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping"));
        // The entry is accepted in memory although the load failed. The destructor at the end of
        // the block must not try to store it.
        map.SetAt("x", "y");
    }
    // Removed before the check, so that later tests find the machine hive writable again.
    std::filesystem::remove(marker);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

TEST_F(RegStringMapTest, OneMarkedEntryIsStillFoundAndOnlyItsValueIsDeleted) {
    for (const char* name : {"9001", "9002"})
        ASSERT_EQ(Set(m_key, name, REG_SZ, std::string("a;110;1\0", 8)), ERROR_SUCCESS);
    CRegStringMap map;
    ASSERT_TRUE(map.Load(HKEY_CURRENT_USER, kPop3Key));
    EXPECT_TRUE(map.MarkForDeletion("9001"));
    // A name the map does not hold cannot be marked; no entry is made for it.
    EXPECT_FALSE(map.MarkForDeletion("9003"));

    CString text;
    BOOL present = TRUE;
    // Lookup treats a marked entry as gone, whereas LookupEntry still returns its text and reports
    // the mark through present. A false return from LookupEntry therefore means that the name is
    // unknown, not that it was removed.
    EXPECT_FALSE(map.Lookup("9001", text));
    ASSERT_TRUE(map.LookupEntry("9001", text, present));
    EXPECT_EQ(text, "a;110;1");
    EXPECT_FALSE(present);
    ASSERT_TRUE(map.LookupEntry("9002", text, present));
    EXPECT_TRUE(present);
    text = "untouched";
    EXPECT_FALSE(map.LookupEntry("9003", text, present));
    EXPECT_EQ(text, "untouched");

    EXPECT_EQ(map.GetPresentEntries(), (std::vector<std::pair<CString, CString>>{{"9002", "a;110;1"}}));

    map.Save();
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"9002"}));
}

// Another program's table is read, never created nor written back, not even
// in the form the map would store it (its numbers would become texts).
TEST_F(RegStringMapTest, AReadOnlyLoadNeitherCreatesNorWrites) {
    ASSERT_EQ(vxtest::registry::SetDword(m_key, "9000", 7), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, "9001", REG_SZ, std::string("x;mail;1\0", 9)), ERROR_SUCCESS);
    // The snapshot covers the whole SOFTWARE tree, so a key created for the missing table would
    // show as well as a changed value.
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "SOFTWARE");
    {
        CRegStringMap map;
        ASSERT_TRUE(map.LoadReadOnly(HKEY_CURRENT_USER, kPop3Key));
        CString text;
        ASSERT_TRUE(map.Lookup("9001", text));
        EXPECT_EQ(text, "x;mail;1");
        map.SetAt("9002", "new");
        map.MarkForDeletion("9001");
        // An explicit Save must write nothing, and neither may the destructors at the end of the
        // block; hence the comparison after it.
        map.Save();

        CRegStringMap missing;
        EXPECT_FALSE(missing.LoadReadOnly(HKEY_CURRENT_USER, "SOFTWARE\\Friend\\Ports"));
        missing.SetAt("1", "2");
    }
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER, "SOFTWARE"), before);
}

} // namespace
