/*
 * Checks how CSubKeyList collects the names of a key's subkeys. Registry keys are seeded from
 * text, Open lists them, and Names copies the result out for comparison.
 */
#include "panel/reconfig/SubKeyList.h"

#include "panel/reconfig/tests/ReconfigTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using reconfigtest::Seed;

namespace {

class SubKeyList : public reconfigtest::RegistryTest {};

std::vector<std::string> Names(const CSubKeyList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i)
        names.push_back(list.GetAt(i).str());
    return names;
}

// 49 characters still fit and 50 do not. The names found before the long one stay in the list, and
// the key stays open, although Open reports E_FAIL.
TEST_F(SubKeyList, ListsInRegistryOrderAndStopsAtANameTooLong) {
    const std::string longest(49, 'k'), tooLong(50, 'z');
    Seed("[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Accounts\\00000002]\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Accounts\\00000001]\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Accounts\\" +
         longest + "]\n[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Accounts\\" + tooLong +
         "]\n[HKEY_CURRENT_"
         "USER\\SOFTWARE\\Microsoft\\Accounts\\zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz]\n");
    CSubKeyList list;
    EXPECT_EQ(list.Open(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Accounts"), E_FAIL);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"00000001", "00000002", longest}));
    EXPECT_NE(list.GetKey(), nullptr);
}

// A program that is not installed has no key, and listing it must not make
// one: its absence is how the page knows it is not there.
TEST_F(SubKeyList, AMissingKeyFailsAndIsNotCreated) {
    CSubKeyList list;
    EXPECT_EQ(
        list.Open(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts"),
        E_FAIL);
    EXPECT_EQ(list.GetCount(), 0);
    HKEY key = nullptr;
    // Even the parent key is absent, so Open created no part of the path.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);

    // An existing key without subkeys succeeds with a count of 0, so the result of Open, not the
    // count, tells empty from missing.
    Seed("[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Empty]\n");
    EXPECT_EQ(list.Open(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Empty"), S_OK);
    EXPECT_EQ(list.GetCount(), 0);
}

class CEvenOnly : public CSubKeyList {
public:
    // Zero keeps a name and nonzero drops it: "2" gives 2 % 2 = 0 and stays, "1" gives 1 and goes.
    // The name must not be empty, since its last character is read.
    int AcceptSubKey(LPCSTR pszName) override { return (pszName[std::strlen(pszName) - 1] - '0') % 2; }
};

TEST_F(SubKeyList, ASubclassChoosesTheNamesItKeeps) {
    Seed("[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Accounts\\1]\n[HKEY_CURRENT_"
         "USER\\SOFTWARE\\Microsoft\\Accounts\\2]\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Accounts\\4]\n");
    CEvenOnly list;
    EXPECT_EQ(list.Open(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Accounts"), S_OK);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"2", "4"}));
}

} // namespace
