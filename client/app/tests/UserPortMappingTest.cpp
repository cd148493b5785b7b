// The start-up check of the user's mail port mapping on real hives: a
// brand-new user listed on the machine, a user the machine no longer lists
// losing the stale mappings, no slot in use dropping only the mappings of
// slots, and a user who may not write the machine hive keeping the
// mappings at every start.
#include "client/app/UserPortMapping.h"
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_registry_snapshot.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

namespace reg = vxtest::registry;

constexpr char kPortMapping[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping";
constexpr char kUsers[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\USERS";

using Table = std::map<std::string, std::string>;

HKEY Key(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyA(root, path.c_str(), &key), ERROR_SUCCESS) << path;
    return key;
}

void SetText(HKEY root, const std::string& path, const char* name, const std::string& text) {
    const HKEY key = Key(root, path);
    reg::Set(key, name, REG_SZ, std::string(text.c_str(), text.size() + 1));
    RegCloseKey(key);
}

std::optional<std::string> Text(HKEY root, const std::string& path, const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    const auto value = reg::Get(key, name);
    RegCloseKey(key);
    if (!value)
        return std::nullopt;
    return std::string(value->second.c_str());
}

// A table's values as name = text.
Table Mappings(const char* protocol) {
    Table table;
    const std::string path = std::string(kPortMapping) + "\\" + protocol;
    const reg::Snapshot snapshot = reg::Take(HKEY_CURRENT_USER, path.c_str());
    for (const auto& [path, values] : snapshot)
        for (const reg::Value& value : values)
            table[value.name] = value.data.c_str();
    return table;
}

void SetMappings(const char* protocol, const Table& table) {
    for (const auto& [name, text] : table)
        SetText(HKEY_CURRENT_USER, std::string(kPortMapping) + "\\" + protocol, name.c_str(), text);
}

void SetAvailPorts(DWORD mask) {
    const HKEY key = Key(HKEY_LOCAL_MACHINE, kPortMapping);
    reg::SetDword(key, "AvailPorts", mask);
    RegCloseKey(key);
}

// A user of the machine with the id 4711, a POP3 mapping on slot 0 and a
// standard-port one, an SMTP mapping on slot 1.
const Table kPOP3 = {{"9000", "pop.example.net;110;1"}, {"110", "mail.example.org;110;2"}};
const Table kSMTP = {{"9001", "smtp.example.net;25;1"}};

void SetUpKnownUser(DWORD availPorts) {
    SetText(HKEY_CURRENT_USER, kPortMapping, "User", "4711");
    SetText(HKEY_LOCAL_MACHINE, kUsers, "4711", "4711");
    SetMappings("POP3", kPOP3);
    SetMappings("SMTP", kSMTP);
    SetAvailPorts(availPorts);
}

// Makes the machine hive read-only for this process, as for a user who may
// not write it.
class ReadOnlyMachineHive {
public:
    ReadOnlyMachineHive() { std::ofstream(m_marker).put('\n'); }
    ~ReadOnlyMachineHive() { std::filesystem::remove(m_marker); }

private:
    const std::filesystem::path m_marker =
        std::filesystem::path(vxtest::StateRoot()) / "machine" / "hive.readonly";
};

// Each test starts from empty hives, also when the tests share a state root
// (one executable): what an earlier one left would decide for it.
class UserPortMapping : public testing::Test {
protected:
    void SetUp() override { ClearHives(); }
    static void ClearHives() {
        RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE");
    }
};

TEST_F(UserPortMapping, ABrandNewUserIsListedSoTheNextStartKeepsTheMappings) {
    SetAvailPorts(0x1);
    CheckUserPortMapping();
    const std::optional<std::string> user = Text(HKEY_CURRENT_USER, kPortMapping, "User");
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->empty());
    EXPECT_EQ(user->find_first_not_of("0123456789"), std::string::npos) << *user;
    EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kUsers, user->c_str()), user);

    SetMappings("POP3", {{"9000", "pop.example.net;110;1"}});
    CheckUserPortMapping();
    EXPECT_EQ(Text(HKEY_CURRENT_USER, kPortMapping, "User"), user);
    EXPECT_EQ(Mappings("POP3"), (Table{{"9000", "pop.example.net;110;1"}}));
}

TEST_F(UserPortMapping, WhatTheMachineSaysOfTheUserDecidesWhichMappingsStay) {
    struct Case {
        const char* what;
        std::optional<std::string> user; // the User value (none: missing)
        bool listed;                     // the machine lists it
        std::optional<DWORD> availPorts; // none: missing
        bool newUser;                    // a new id is made and listed
        Table pop3;
        Table smtp;
    } cases[] = {
        {"a listed user with slots in use", "4711", true, 0x3, false, kPOP3, kSMTP},
        {"a user the machine does not list", "4711", false, 0x3, true, {}, {}},
        {"an empty id", "", false, 0x3, true, {}, {}},
        {"no User value", std::nullopt, false, 0x3, true, {}, {}},
        {"no slot in use: standard ports stay",
         "4711",
         true,
         0,
         false,
         {{"110", "mail.example.org;110;2"}},
         {}},
        {"AvailPorts missing", "4711", true, std::nullopt, false, {{"110", "mail.example.org;110;2"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearHives();
        SetUpKnownUser(c.availPorts.value_or(0));
        if (!c.availPorts) {
            const HKEY key = Key(HKEY_LOCAL_MACHINE, kPortMapping);
            RegDeleteValueA(key, "AvailPorts");
            RegCloseKey(key);
        }
        if (!c.listed)
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, kUsers);
        if (c.user) {
            SetText(HKEY_CURRENT_USER, kPortMapping, "User", *c.user);
        } else {
            const HKEY key = Key(HKEY_CURRENT_USER, kPortMapping);
            RegDeleteValueA(key, "User");
            RegCloseKey(key);
        }

        CheckUserPortMapping();

        const std::optional<std::string> user = Text(HKEY_CURRENT_USER, kPortMapping, "User");
        ASSERT_TRUE(user);
        EXPECT_EQ(*user != c.user.value_or(""), c.newUser) << *user;
        EXPECT_EQ(Text(HKEY_LOCAL_MACHINE, kUsers, user->c_str()), user) << "listed on the machine";
        EXPECT_EQ(Mappings("POP3"), c.pop3);
        EXPECT_EQ(Mappings("SMTP"), c.smtp);
    }
}

TEST_F(UserPortMapping, AUserWhoMayNotWriteTheMachineHiveKeepsTheMappingsAtEveryStart) {
    // The user's id was made while the machine list could not record it.
    SetText(HKEY_CURRENT_USER, kPortMapping, "User", "4711");
    SetMappings("POP3", kPOP3);
    SetMappings("SMTP", kSMTP);
    SetAvailPorts(0x3);
    ReadOnlyMachineHive readOnly;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        CheckUserPortMapping();
        EXPECT_EQ(Text(HKEY_CURRENT_USER, kPortMapping, "User"), "4711");
        EXPECT_EQ(Mappings("POP3"), kPOP3);
        EXPECT_EQ(Mappings("SMTP"), kSMTP);
    }
}

TEST_F(UserPortMapping, AUserWithoutAnIdWhoMayNotWriteTheMachineHiveStillGetsOne) {
    SetAvailPorts(0x1);
    const HKEY key = Key(HKEY_CURRENT_USER, kPortMapping);
    RegCloseKey(key);
    SetMappings("POP3", {{"9000", "pop.example.net;110;1"}});
    ReadOnlyMachineHive readOnly;
    CheckUserPortMapping();
    const std::optional<std::string> user = Text(HKEY_CURRENT_USER, kPortMapping, "User");
    ASSERT_TRUE(user);
    EXPECT_FALSE(user->empty());
    EXPECT_EQ(Mappings("POP3"), (Table{{"9000", "pop.example.net;110;1"}}));
}

} // namespace
