/*
 * Checks the registry functions through their status codes, stored bytes, enumeration order and
 * handle rights. Each test starts from a fixture key under the machine root and ends by deleting
 * that tree, so a test only has to clean up what it makes under other roots. Create records a
 * failure and carries on, while Open returns the raw status so that refusals can be compared.
 * Values are written with Set and SetDword and read back with Get, whose result is tested for
 * presence and then read as a pair of type and bytes.
 */
#include "tests/support/vxtest_registry_snapshot.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using vxtest::registry::Get;
using vxtest::registry::Set;
using vxtest::registry::SetDword;

namespace {

constexpr const char* kTestKey = "SOFTWARE\\RegistryTest";

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { m_key = Create(HKEY_LOCAL_MACHINE, kTestKey); }
    // Deletes by path from the root, so the cleanup does not depend on what a test did to m_key,
    // and keys below it go too.
    void TearDown() override {
        RegCloseKey(m_key);
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, kTestKey);
    }

    // The caller owns the returned handle and must close it. A fatal assertion needs a void
    // function, so a failed create is only recorded and the test goes on with the handle as the
    // call left it.
    static HKEY Create(HKEY parent, const char* path, REGSAM access = KEY_ALL_ACCESS,
                       DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(parent, path, 0, nullptr, 0, access, nullptr, &key, disposition),
                  ERROR_SUCCESS)
            << path;
        return key;
    }

    static LSTATUS Open(HKEY parent, const char* path, REGSAM access, HKEY& key) {
        return RegOpenKeyExA(parent, path, 0, access, &key);
    }

    // The names RegEnumKeyExA gives, in order.
    static std::vector<std::string> SubKeys(HKEY key) {
        std::vector<std::string> names;
        char name[256];
        for (DWORD i = 0;; ++i) {
            // The size is both input and output: the call replaces the capacity with the name's
            // length, so it must be reset in each round or a short name would shrink the room for
            // the next.
            DWORD size = sizeof(name);
            // Any failure ends the list, not just the end of the keys, so a handle without
            // enumerate rights also yields an empty list.
            if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                return names;
            // The reported length leaves out the terminating NUL.
            EXPECT_EQ(size, std::strlen(name));
            names.push_back(name);
        }
    }

    static std::vector<std::string> ValueNames(HKEY key) {
        std::vector<std::string> names;
        // The snapshot is indexed by path relative to the key, and the empty path is the key
        // itself.
        auto snapshot = vxtest::registry::Take(key);
        for (const auto& value : snapshot[""])
            names.push_back(value.name);
        return names;
    }

    HKEY m_key = nullptr;
};

TEST_F(RegistryTest, KeysAreFoundWithoutRegardToCaseAndKeepTheirFirstSpelling) {
    DWORD disposition = 0;
    // One call makes both levels, and the trailing backslash is accepted without adding an empty
    // component.
    HKEY created = Create(m_key, "Vendor\\Product\\", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    HKEY again = Create(m_key, "VENDOR\\product", KEY_ALL_ACCESS, &disposition);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    // The explicit length keeps the NUL in the data; built from the bare literal, the string would
    // stop after the x.
    ASSERT_EQ(Set(created, "Name", REG_SZ, std::string("x\0", 2)), ERROR_SUCCESS);
    EXPECT_EQ(Get(again, "NAME")->second, std::string("x\0", 2));
    EXPECT_EQ(SubKeys(m_key), std::vector<std::string>{"Vendor"});

    HKEY opened = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, "software\\registrytest\\vendor\\PRODUCT", KEY_READ, opened),
              ERROR_SUCCESS);
    EXPECT_TRUE(Get(opened, "name"));
    // Three handles to one key are closed one by one, since each open gives a handle with its own
    // lifetime.
    for (HKEY key : {created, again, opened})
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, BadPathsMissingKeysAndBadHandlesAreRefused) {
    HKEY key = nullptr;
    // A key name may have at most 255 characters, so this one is too long by one.
    const std::string tooLong(256, 'k');
    const struct {
        const char* path;
        LSTATUS expected;
    } cases[] = {
        {"Missing", ERROR_FILE_NOT_FOUND}, {"Missing\\Deeper", ERROR_FILE_NOT_FOUND},
        {"\\Leading", ERROR_BAD_PATHNAME}, {"Double\\\\Backslash", ERROR_BAD_PATHNAME},
        {"\\", ERROR_BAD_PATHNAME},        {tooLong.c_str(), ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Open(m_key, c.path, KEY_READ, key), c.expected) << c.path;
    EXPECT_EQ(RegCreateKeyExA(m_key, "\\Leading", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_BAD_PATHNAME);
    // The refused create must not leave a partly made path behind.
    EXPECT_EQ(SubKeys(m_key), std::vector<std::string>{});

    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7777));
    EXPECT_EQ(Open(bogus, "x", KEY_READ, key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(bogus, "x", 1), ERROR_INVALID_HANDLE);
    HKEY closed = Create(m_key, "Closed");
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // No key is opened between the two closes, so a reused handle value cannot make the stale one
    // look valid.
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(closed, "x", 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExA(m_key, "Closed", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndExactBytes) {
    // The data need not fit the type: text may lack its NUL, a dword may have two bytes, and an
    // unknown type number is kept. The dword bytes are 0x12345678 with the low byte first.
    // Explicit lengths carry the embedded NULs, as in the multi-string: 3 + 1 + 3 + 1 + 1 = 9
    // bytes.
    const struct {
        const char* name;
        DWORD type;
        std::string data;
    } cases[] = {
        {"Empty text", REG_SZ, std::string()},
        {"Only the NUL", REG_SZ, std::string(1, '\0')},
        {"No NUL", REG_SZ, "abc"},
        {"Expandable", REG_EXPAND_SZ, std::string("%SystemRoot%\\x\0", 15)},
        {"Dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {"Short dword", REG_DWORD, std::string("\x01\x02", 2)},
        {"Binary", REG_BINARY, std::string("\0\xff\0\x80", 4)},
        {"Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"None", REG_NONE, std::string()},
        {"Odd type", 0x12345678, "x"},
        {"Wide text", REG_BINARY, std::string("h\0i\0\0\0", 6)},
        {"Big", REG_BINARY, std::string(100000, '\x5a')},
    };
    // All values are stored before the first is read, so a value that disturbed another would show
    // up in the second loop.
    for (const auto& c : cases)
        ASSERT_EQ(Set(m_key, c.name, c.type, c.data), ERROR_SUCCESS) << c.name;
    for (const auto& c : cases) {
        const auto value = Get(m_key, c.name);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(value->first, c.type) << c.name;
        EXPECT_EQ(value->second, c.data) << c.name;
    }
    // A null pointer is refused when the size claims 4 bytes, but with size 0 it stores an empty
    // value.
    EXPECT_EQ(RegSetValueExA(m_key, "x", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
    EXPECT_EQ(RegSetValueExA(m_key, "Null data", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(Get(m_key, "Null data")->second, "");
}

TEST_F(RegistryTest, TheDefaultValueIsNamedByNullOrEmpty) {
    EXPECT_FALSE(Get(m_key, nullptr));
    ASSERT_EQ(Set(m_key, nullptr, REG_SZ, std::string("d\0", 2)), ERROR_SUCCESS);
    // Written under a null name and read under an empty one: both must reach the same value, and
    // the delete below crosses them again.
    EXPECT_EQ(Get(m_key, "")->second, std::string("d\0", 2));
    ASSERT_EQ(RegDeleteValueA(m_key, ""), ERROR_SUCCESS);
    EXPECT_FALSE(Get(m_key, nullptr));
    EXPECT_EQ(RegDeleteValueA(m_key, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, QueryProbesTheSizeAndReportsMoreData) {
    // Stored without a NUL, so the expected sizes are exactly 12 and show that none is added.
    const std::string text("twelve bytes", 12);
    ASSERT_EQ(Set(m_key, "v", REG_EXPAND_SZ, text), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // Without a buffer the call succeeds and reports the size needed, whatever size was passed in.
    EXPECT_EQ(RegQueryValueExA(m_key, "v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));

    char buffer[16] = "untouched";
    // One byte less than needed. The call must still report the full size and the type, so that a
    // caller can allocate and retry.
    size = 11;
    type = 0;
    EXPECT_EQ(RegQueryValueExA(m_key, "v", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));

    size = sizeof(buffer);
    EXPECT_EQ(RegQueryValueExA(m_key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    // The stored text has no NUL, so the string is built from the returned size.
    EXPECT_EQ(std::string(buffer, size), text);

    // A buffer without a size is refused because its capacity is unknown, while leaving out both,
    // as in the last call, simply tests whether the value exists.
    EXPECT_EQ(RegQueryValueExA(m_key, "v", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExA(m_key, "missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExA(m_key, "v", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderAndKeepTheirPlaceAndName) {
    for (const char* name : {"zeta", "Alpha", "mid", "beta"})
        ASSERT_EQ(SetDword(m_key, name, 1), ERROR_SUCCESS);
    // Overwriting under another case changes type and data but keeps the place and the spelling
    // "Alpha". Deleting "mid" and setting it again moves it to the end, which turns zeta, Alpha,
    // mid, beta into zeta, Alpha, beta, mid.
    ASSERT_EQ(Set(m_key, "ALPHA", REG_SZ, std::string("now text\0", 9)), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(m_key, "MID"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(m_key, "mid", 2), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(m_key), (std::vector<std::string>{"zeta", "Alpha", "beta", "mid"}));
    EXPECT_EQ(Get(m_key, "alpha")->first, static_cast<DWORD>(REG_SZ));
}

TEST_F(RegistryTest, SubkeysEnumerateInCaseInsensitiveOrder) {
    for (const char* name : {"b", "A", "_under", "C", "a2", "\xc3\xa9t\xc3\xa9"})
        RegCloseKey(Create(m_key, name));
    // The underscore (0x5F) lies between the upper and lower case letters, so its place after "C"
    // shows that names compare as upper case; folded to lower case, it would come first. The name
    // that starts with a byte above 0x7F sorts last.
    EXPECT_EQ(SubKeys(m_key), (std::vector<std::string>{"A", "a2", "b", "C", "_under", "\xc3\xa9t\xc3\xa9"}));
    char name[8];
    EXPECT_EQ(RegEnumKeyA(m_key, 1, name, sizeof(name)), ERROR_SUCCESS);
    EXPECT_STREQ(name, "a2");
    // "a2" needs three bytes with its NUL, so two are too few.
    EXPECT_EQ(RegEnumKeyA(m_key, 1, name, 2), ERROR_MORE_DATA);
    // Six keys have indexes 0 to 5, so 6 is the first one past the end.
    EXPECT_EQ(RegEnumKeyA(m_key, 6, name, sizeof(name)), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, EnumValueReportsBuffersThatAreTooSmall) {
    // The three values sit on the edges of the 256-byte buffers below: a 255-character name plus
    // NUL and 256 data bytes just fit, 257 data bytes are one too many, and so is a 256-character
    // name with its NUL. Their indexes follow the order of creation.
    const std::string longName(255, 'n');
    ASSERT_EQ(Set(m_key, longName.c_str(), REG_SZ, std::string(256, 'd')), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, "big", REG_BINARY, std::string(257, 'd')), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, std::string(256, 'm').c_str(), REG_SZ, "x"), ERROR_SUCCESS);

    char name[256];
    BYTE data[256];
    DWORD nameSize = sizeof(name), type = 0, dataSize = sizeof(data);
    EXPECT_EQ(RegEnumValueA(m_key, 0, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(nameSize, 255u);
    EXPECT_EQ(dataSize, 256u);

    // Both sizes were overwritten by the previous call and must be restored to the capacities
    // before each new one.
    nameSize = sizeof(name);
    dataSize = sizeof(data);
    EXPECT_EQ(RegEnumValueA(m_key, 1, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 257u);
    // Data that does not fit does not keep the name from being delivered.
    EXPECT_STREQ(name, "big");

    nameSize = sizeof(name);
    dataSize = sizeof(data);
    EXPECT_EQ(RegEnumValueA(m_key, 2, name, &nameSize, nullptr, &type, data, &dataSize), ERROR_MORE_DATA);

    // The size alone, without a data buffer.
    nameSize = sizeof(name);
    dataSize = 0;
    EXPECT_EQ(RegEnumValueA(m_key, 1, name, &nameSize, nullptr, &type, nullptr, &dataSize), ERROR_SUCCESS);
    EXPECT_EQ(dataSize, 257u);
    nameSize = sizeof(name);
    EXPECT_EQ(RegEnumValueA(m_key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreEnforced) {
    RegCloseKey(Create(m_key, "Existing"));
    ASSERT_EQ(SetDword(m_key, "v", 7), ERROR_SUCCESS);
    // Each row gives the rights asked for and which operations they allow. KEY_READ covers query
    // and enumerate, KEY_WRITE covers set and create, and opening an existing key works in every
    // row.
    const struct {
        REGSAM access;
        bool query, set, enumerate, createNew, openExisting;
    } cases[] = {
        {KEY_READ, true, false, true, false, true},
        {KEY_QUERY_VALUE, true, false, false, false, true},
        {KEY_SET_VALUE, false, true, false, false, true},
        {KEY_WRITE, false, true, false, true, true},
        {KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, true, true, true, true, true},
        {KEY_ALL_ACCESS, true, true, true, true, true},
        {MAXIMUM_ALLOWED, true, true, true, true, true},
    };
    auto expect = [](bool allowed) { return allowed ? ERROR_SUCCESS : ERROR_ACCESS_DENIED; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        HKEY key = nullptr;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, kTestKey, c.access, key), ERROR_SUCCESS);
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), expect(c.query));
        EXPECT_EQ(SetDword(key, "w", 1), expect(c.set));
        // Deleting a value needs the set right. Without it the answer is access denied even though
        // "w" does not exist, so rights are checked before the name is looked up.
        EXPECT_EQ(RegDeleteValueA(key, "w"), c.set ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
        char name[32];
        // Index 0 is "Existing", the only subkey at this point, because "New" is removed in every
        // round.
        EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof(name)), expect(c.enumerate));
        HKEY child = nullptr;
        EXPECT_EQ(RegCreateKeyExA(key, "New", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
                  expect(c.createNew));
        RegCloseKey(child);
        // Goes through m_key, as the handle under test may lack the rights. If "New" stayed, the
        // next round would open it instead of creating it, and that needs no create right.
        RegDeleteKeyA(m_key, "New");
        // Creating a key that is already there only opens it, so even a handle with nothing but
        // KEY_SET_VALUE succeeds.
        EXPECT_EQ(RegCreateKeyExA(key, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr),
                  expect(c.openExisting));
        RegCloseKey(child);
        RegCloseKey(key);
    }
}

TEST_F(RegistryTest, DeletingKeys) {
    RegCloseKey(Create(m_key, "Parent\\Child\\Grandchild"));
    // A plain delete refuses a key that still has subkeys, so the tree has to be taken down from
    // the leaf.
    EXPECT_EQ(RegDeleteKeyA(m_key, "Parent"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(m_key, "Parent\\Child\\Grandchild"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(m_key, "Parent\\Child\\Grandchild"), ERROR_FILE_NOT_FOUND);

    RegCloseKey(Create(m_key, "Parent\\Child\\Grandchild"));
    EXPECT_EQ(SHDeleteKeyA(m_key, "parent\\child"), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(m_key), std::vector<std::string>{"Parent"});
    // With a subkey named, the tree delete removes that key as well as its contents, so the repeat
    // finds nothing.
    EXPECT_EQ(RegDeleteTreeA(m_key, "Parent"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(m_key, "Parent"), ERROR_FILE_NOT_FOUND);

    // Without a subkey the tree delete empties the key and keeps it.
    HKEY parent = Create(m_key, "Parent\\Child");
    ASSERT_EQ(SetDword(m_key, "v", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(m_key, nullptr), ERROR_SUCCESS);
    // The one remaining entry is the key itself, and the write after it proves that m_key was
    // emptied and not deleted.
    EXPECT_EQ(vxtest::registry::Take(m_key).size(), 1u);
    EXPECT_EQ(SetDword(m_key, "still", 1), ERROR_SUCCESS);
    RegCloseKey(parent);

    // A null or empty path means the root itself, which must not be deletable.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
        EXPECT_EQ(RegDeleteKeyA(root, ""), ERROR_ACCESS_DENIED);
        EXPECT_EQ(SHDeleteKeyA(root, nullptr), ERROR_ACCESS_DENIED);
    }
}

TEST_F(RegistryTest, AHandleOfADeletedKeyFailsAndARecreatedKeyIsANewKey) {
    HKEY doomed = Create(m_key, "Doomed\\Inner");
    HKEY outer = Create(m_key, "Doomed");
    // Open handles do not block the delete; they go dead, the inner one as well as the outer.
    ASSERT_EQ(SHDeleteKeyA(m_key, "Doomed"), ERROR_SUCCESS);
    for (HKEY key : {doomed, outer}) {
        DWORD size = 0;
        char name[16];
        HKEY child = nullptr;
        EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
        EXPECT_EQ(SetDword(key, "v", 1), ERROR_KEY_DELETED);
        EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof(name)), ERROR_KEY_DELETED);
        EXPECT_EQ(RegCreateKeyExA(key, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
                  ERROR_KEY_DELETED);
        EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &size, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
                  ERROR_KEY_DELETED);
    }
    // A handle belongs to the key it opened and not to its path, so a new key under the same name
    // does not revive it. Closing it still works.
    RegCloseKey(Create(m_key, "Doomed\\Inner"));
    EXPECT_EQ(SetDword(doomed, "v", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(doomed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(outer), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryInfoCountsAndMeasures) {
    RegCloseKey(Create(m_key, "short"));
    RegCloseKey(Create(m_key, "a longer name"));
    ASSERT_EQ(Set(m_key, "v", REG_BINARY, std::string(300, 'x')), ERROR_SUCCESS);
    ASSERT_EQ(Set(m_key, "value name", REG_SZ, "x"), ERROR_SUCCESS);
    // The class outputs start with junk, so the zero and the empty string checked below must have
    // been written by the call.
    DWORD subKeys = 0, maxSubKey = 0, maxClass = 9, values = 0, maxName = 0, maxData = 0;
    char className[8] = "junk";
    DWORD classSize = sizeof(className);
    FILETIME written = {};
    ASSERT_EQ(RegQueryInfoKeyA(m_key, className, &classSize, nullptr, &subKeys, &maxSubKey, &maxClass,
                               &values, &maxName, &maxData, nullptr, &written),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    // Lengths are in characters without the NUL: "a longer name" has 13 and "value name" 10.
    EXPECT_EQ(maxSubKey, 13u);
    EXPECT_EQ(maxClass, 0u);
    EXPECT_STREQ(className, "");
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 10u);
    EXPECT_EQ(maxData, 300u);
    // A FILETIME counts 100 ns steps from 1601, so its high half is nonzero for any present-day
    // time.
    EXPECT_NE(written.dwHighDateTime, 0u);
}

TEST_F(RegistryTest, ClassesRootIsAViewOfTheMachineClassesKey) {
    HKEY clsid = Create(HKEY_CLASSES_ROOT, "CLSID\\{A03A1CC0-E329-11D4-90BE-00010244BFAC}\\InprocServer32");
    ASSERT_EQ(Set(clsid, "ThreadingModel", REG_SZ, std::string("Apartment\0", 10)), ERROR_SUCCESS);
    HKEY viaMachine = nullptr;
    // The same key is reached by its machine path in another case, without being created there.
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE,
                   "Software\\Classes\\clsid\\{a03a1cc0-e329-11d4-90be-00010244bfac}\\InprocServer32",
                   KEY_READ, viaMachine),
              ERROR_SUCCESS);
    EXPECT_EQ(Get(viaMachine, "ThreadingModel")->second, std::string("Apartment\0", 10));
    RegCloseKey(viaMachine);
    RegCloseKey(clsid);
    // This tree lies outside the fixture key, so TearDown would not remove it.
    EXPECT_EQ(SHDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, MachineAndUserHivesAreSeparate) {
    HKEY user = Create(HKEY_CURRENT_USER, kTestKey);
    ASSERT_EQ(SetDword(user, "where", 2), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(m_key, "where", 1), ERROR_SUCCESS);
    // Dwords are stored low byte first, so 2 reads back as the bytes 2, 0, 0, 0.
    EXPECT_EQ(Get(user, "where")->second, std::string("\2\0\0\0", 4));
    EXPECT_EQ(Get(m_key, "where")->second, std::string("\1\0\0\0", 4));
    RegCloseKey(user);
    // Removes the user's copy, which TearDown does not reach; the machine value at the same path
    // must survive.
    EXPECT_EQ(SHDeleteKeyA(HKEY_CURRENT_USER, kTestKey), ERROR_SUCCESS);
    EXPECT_TRUE(Get(m_key, "where"));
}

TEST_F(RegistryTest, OldFormsOpenWithTheMostAccessAllowed) {
    HKEY created = nullptr, opened = nullptr;
    ASSERT_EQ(RegCreateKeyA(m_key, "Old\\Form", &created), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyA(m_key, "old\\form", &opened), ERROR_SUCCESS);
    // The old calls take no access argument, so a successful write shows that the handle can do
    // more than read.
    EXPECT_EQ(SetDword(opened, "v", 1), ERROR_SUCCESS);
    EXPECT_TRUE(Get(created, "v"));
    EXPECT_EQ(RegFlushKey(created), ERROR_SUCCESS);
    RegCloseKey(created);
    RegCloseKey(opened);
    EXPECT_EQ(RegOpenKeyA(m_key, "Old\\Missing", &opened), ERROR_FILE_NOT_FOUND);
}

} // namespace
