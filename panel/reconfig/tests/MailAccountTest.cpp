/*
 * These tests enable and disable the redirection of Outlook mail accounts in a seeded registry and
 * then compare what is stored. A test builds a port manager, hands it to an app object, loads the
 * items and calls Transition on one of them, which rewrites the account's server and port values
 * and takes local ports from the manager. The port tables reach the registry when SaveMappings
 * runs or the manager is destroyed, so the tables are checked after one of these. A second manager
 * and app stand for a later run, since they know just what the registry holds. Snapshots taken
 * before and after show that a refusal or a restore leaves the accounts as they were.
 */
#include "panel/reconfig/AccountManagerApp.h"
#include "panel/reconfig/MailAccountItem.h"
#include "panel/reconfig/PortManager.h"

#include "panel/reconfig/tests/ReconfigTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using reconfigtest::Dword;
using reconfigtest::Seed;
using reconfigtest::SeedFixture;
using reconfigtest::StoredMask;
using reconfigtest::StoredTable;
using reconfigtest::Text;
using reconfigtest::Value;
using reconfigtest::WithoutBound;
using Table = std::map<std::string, std::string>;

namespace {

// Both paths are relative to HKEY_CURRENT_USER. The first key holds one subkey for each account;
// under the second, enabling an account writes the two subkeys "<account>_org" and "<account>".
constexpr const char* kAccounts = "Software\\Microsoft\\Internet Account Manager\\Accounts";
constexpr const char* kOwnKey = "Software\\Torlesk\\VPOutlookExpressApp";

// Joins the key of one account, so that Account("00000001") ends in "\\Accounts\\00000001". It
// neither opens nor checks the key.
std::string Account(const char* name) {
    return std::string(kAccounts) + "\\" + name;
}

// Each test starts from the same fixture accounts. Tests that need more, such as an overlong
// server name or a nearly full port mask, seed it on top before they build the port manager.
class MailAccounts : public reconfigtest::RegistryTest {
protected:
    void SetUp() override { SeedFixture("outlook-express.reg"); }

    // Outlook Express as the programs page makes it.
    std::unique_ptr<CAccountManagerApp> OutlookExpress(CPortManager& ports) {
        // Callers declare the port manager before the app, so the app is destroyed first and never
        // outlives the manager it works with.
        auto app = std::make_unique<CAccountManagerApp>(kAccounts, kOwnKey);
        reconfigtest::Prepare(*app, ports);
        // EXPECT is needed here: the fatal ASSERT macros return without a value and compile only
        // in functions returning void.
        EXPECT_EQ(app->LoadItems(0, "Outlook Express"), S_OK);
        return app;
    }

    // Finds an item by its registry key, not by the name shown to the user. The result still
    // belongs to the app, so it must not be used once the app is gone.
    static CConfigurableItem* Item(CConfigurableApp& app, const char* key) {
        for (int i = 0; i < app.GetItemCount(); ++i) {
            // The cast is unchecked, so this helper fits only apps whose items are mail account
            // items.
            auto* item = static_cast<CMailAccountItem*>(app.GetItem(i));
            // The qualified call switches off virtual dispatch: the base version gives the key,
            // such as "00000001", where a plain GetName() gives the display name, such as "Home
            // mail".
            if (item->CConfigurableItem::GetName() == key)
                return item;
        }
        ADD_FAILURE() << "no item " << key;
        return nullptr;
    }
};

// The rows stand in the order in which the items are expected from GetItem, and each one checks
// the key, the display name and the state read at loading.
TEST_F(MailAccounts, MailAccountsAreListedWithTheirNamesAndStates) {
    CPortManager ports;
    auto app = OutlookExpress(ports);
    const struct {
        const char* key;
        const char* name;
        int state;
    } expected[] = {
        {"00000001", "Home mail", CConfigurableItem::IS_NOT_USING},
        {"00000002", "Work", CConfigurableItem::IS_NOT_USING},
        {"00000003", "Receive only", CConfigurableItem::IS_NOT_USING},
        {"00000004", "IMAP mail", CConfigurableItem::IS_NOT_USING},
        {"00000007", "Through the relay", CConfigurableItem::IS_NOT_USING},
        {"00000008", "Local", CConfigurableItem::IS_INVALID},
        {"00000009", "会社のメール", CConfigurableItem::IS_NOT_USING},
    };
    // This must be fatal, because the loop below indexes expected with the app's own count and
    // would run past the array if more items were listed.
    ASSERT_EQ(app->GetItemCount(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < app->GetItemCount(); ++i) {
        CConfigurableItem* item = app->GetItem(i);
        EXPECT_EQ(item->CConfigurableItem::GetName(), expected[i].key);
        EXPECT_EQ(item->GetName(), expected[i].name);
        EXPECT_EQ(item->GetState(), expected[i].state) << expected[i].key;
    }
}

// Follows one enabling through everything it stores: the account's values, the two port tables,
// the slot mask and the two copies kept under the app's own key.
TEST_F(MailAccounts, EnablingMapsBothServersAndPointsTheAccountAtTheLocalHost) {
    CPortManager ports;
    auto app = OutlookExpress(ports);
    CConfigurableItem* item = Item(*app, "00000001");
    ASSERT_EQ(item->Transition(TRUE, TRUE), S_OK);
    // Transition has changed the account by now, but the port tables are still only in the
    // manager's memory; without this call the StoredTable checks below would find them empty.
    ports.SaveMappings();
    EXPECT_EQ(item->GetState(), CConfigurableItem::IS_USING);

    const std::string account = Account("00000001");
    EXPECT_EQ(Value(account, "SMTP Server")->second, Text("localhost"));
    EXPECT_EQ(Value(account, "SMTP Port")->second, Dword(9000)); // the SMTP side first
    EXPECT_EQ(Value(account, "POP3 Server")->second, Text("localhost"));
    EXPECT_EQ(Value(account, "POP3 Port")->second, Dword(9001));
    EXPECT_EQ(Value(account, "Bound")->second, Dword(1));
    // An entry is named by the local port and holds server, server port and number of uses. The
    // account had no SMTP port value, so the 25 here is the default that was filled in.
    EXPECT_EQ(StoredTable("SMTP"), (Table{{"9000", "smtp.example.net;25;1"}}));
    EXPECT_EQ(StoredTable("POP3"), (Table{{"9001", "pop.example.net;110;1"}}));
    // Bit n of the mask stands for port 9000 + n: 9000 and 9001 set bits 0 and 1, which gives 0x3.
    EXPECT_EQ(StoredMask(), 0x3u);

    // _org holds the values from before, with their absence; the backup those after.
    const std::string org = std::string(kOwnKey) + "\\00000001_org";
    EXPECT_EQ(Value(org, "SMTP Server")->second, Text("smtp.example.net"));
    // The port value was missing before the enabling, and the copy leaves it missing too. A
    // default written here would come back as a new value when the account is restored.
    EXPECT_EQ(Value(org, "SMTP Port"), std::nullopt);
    EXPECT_EQ(Value(org, "HasPrevSetting")->second, Dword(0));
    EXPECT_EQ(Value(org, "Bound")->second, Dword(1));
    const std::string backup = std::string(kOwnKey) + "\\00000001";
    EXPECT_EQ(Value(backup, "POP3 Port")->second, Dword(9001));
    EXPECT_EQ(Value(backup, "HasPrevSetting")->second, Dword(1));
    EXPECT_EQ(item->HasPrevSetting(), 1u);

    // Read again, it is in use.
    CPortManager again;
    // Nothing carries over from the first app and manager, so the state below is worked out from
    // the saved account values and mappings alone.
    auto reread = OutlookExpress(again);
    EXPECT_EQ(Item(*reread, "00000001")->GetState(), CConfigurableItem::IS_USING);
    EXPECT_TRUE(static_cast<CMailAccountItem*>(Item(*reread, "00000001"))->IsOurSettingActive());
}

// Disabling gives every account exactly its keys back: only the Bound mark
// (now 0) is new, and the mappings and slots are gone.
TEST_F(MailAccounts, DisablingGivesEachAccountItsValuesBackExactly) {
    // 00000008 is left out because it is listed as invalid and cannot be enabled.
    for (const char* key : {"00000001", "00000002", "00000003", "00000004", "00000007", "00000009"}) {
        SCOPED_TRACE(key);
        const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
        {
            // The scope ends the first manager and app, so the disabling below has to find its way
            // back from the registry, as it would in a later run.
            CPortManager ports;
            auto app = OutlookExpress(ports);
            ASSERT_EQ(Item(*app, key)->Transition(TRUE, TRUE), S_OK);
            ports.SaveMappings();
        }
        // Makes sure the enabling changed more than the Bound mark. Otherwise the equality after
        // the restore would hold even if nothing had happened.
        EXPECT_NE(WithoutBound(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft")),
                  WithoutBound(before));
        {
            CPortManager ports;
            auto app = OutlookExpress(ports);
            CConfigurableItem* item = Item(*app, key);
            ASSERT_EQ(item->GetState(), CConfigurableItem::IS_USING);
            ASSERT_EQ(item->Transition(FALSE, TRUE), S_OK);
            EXPECT_EQ(item->GetState(), CConfigurableItem::IS_NOT_USING);
            ports.SaveMappings();
        }
        const auto after = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
        EXPECT_EQ(WithoutBound(after), WithoutBound(before));
        EXPECT_EQ(Value(Account(key), "Bound")->second, Dword(0));
        EXPECT_EQ(StoredTable("POP3"), Table{});
        EXPECT_EQ(StoredTable("SMTP"), Table{});
        // An empty mask also lets the next account in the loop start again from the first slot.
        EXPECT_EQ(StoredMask(), 0x0u);
    }
}

// 00000003 has only a POP3 server and 00000004 only an SMTP server. Each takes a single slot, in
// the order of the two calls: 9000, then 9001.
TEST_F(MailAccounts, AnAccountWithOneServerMapsOnlyThatSide) {
    CPortManager ports;
    auto app = OutlookExpress(ports);
    ASSERT_EQ(Item(*app, "00000003")->Transition(TRUE, TRUE), S_OK);
    ASSERT_EQ(Item(*app, "00000004")->Transition(TRUE, TRUE), S_OK);
    ports.SaveMappings();
    EXPECT_EQ(StoredTable("POP3"), (Table{{"9000", "pop.only.example;110;1"}}));
    EXPECT_EQ(StoredTable("SMTP"), (Table{{"9001", "smtp.imap.example;25;1"}}));
    EXPECT_EQ(StoredMask(), 0x3u);
    // The side without a server must stay without values: a "localhost" written here would give
    // the account a server it never had.
    EXPECT_EQ(Value(Account("00000003"), "SMTP Server"), std::nullopt);
    EXPECT_EQ(Value(Account("00000003"), "SMTP Port"), std::nullopt);
    EXPECT_EQ(Value(Account("00000004"), "POP3 Server"), std::nullopt);

    CPortManager again;
    auto reread = OutlookExpress(again);
    // One mapped side is enough for the state "in use" when the account has no other side.
    EXPECT_EQ(Item(*reread, "00000003")->GetState(), CConfigurableItem::IS_USING);
    EXPECT_EQ(Item(*reread, "00000004")->GetState(), CConfigurableItem::IS_USING);
}

// For this server the redirection is written into the text after the slash in the user name:
// "erin/pop.real.example" becomes "erin/localhost:9001", and the mapping stores pop.real.example,
// not relay.local. The POP3 port is 9001 because the SMTP side is served first.
TEST_F(MailAccounts, AFirstKindFriendKeepsItsServerAndForwardsThroughTheUserName) {
    CPortManager ports;
    auto app = OutlookExpress(ports);
    ASSERT_EQ(Item(*app, "00000007")->Transition(TRUE, TRUE), S_OK);
    ports.SaveMappings();
    const std::string account = Account("00000007");
    EXPECT_EQ(Value(account, "POP3 Server")->second, Text("relay.local"));
    // The port value did not exist before. Enabling writes the default 110, and the restore below
    // has to delete it again instead of leaving it behind.
    EXPECT_EQ(Value(account, "POP3 Port")->second, Dword(110));
    EXPECT_EQ(Value(account, "POP3 User Name")->second, Text("erin/localhost:9001"));
    EXPECT_EQ(StoredTable("POP3"), (Table{{"9001", "pop.real.example;110;1"}}));

    // The account's own values are written by Transition itself, so the checks that follow need no
    // SaveMappings.
    ASSERT_EQ(Item(*app, "00000007")->Transition(FALSE, TRUE), S_OK);
    EXPECT_EQ(Value(account, "POP3 User Name")->second, Text("erin/pop.real.example"));
    EXPECT_EQ(Value(account, "POP3 Port"), std::nullopt);
}

// Sixteen accounts with two servers take the 32 local ports; the next
// server is refused with the no-port result, and the account keeps its state.
TEST_F(MailAccounts, TheSeventeenthServerIsRefused) {
    std::string accounts;
    // Builds accounts 100 to 116, each with its own pair of servers. The first sixteen use 16 * 2
    // = 32 ports, so the account at index 16, with key 116, finds none.
    for (int i = 0; i < 17; ++i)
        accounts +=
            "[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts\\" +
            std::to_string(100 + i) + "]\n\"POP3 Server\"=\"pop" + std::to_string(i) +
            ".example\"\n\"SMTP Server\"=\"smtp" + std::to_string(i) + ".example\"\n";
    Seed(accounts);
    CPortManager ports;
    CAccountManagerApp app("Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts",
                           "Software\\Torlesk\\VPOutlook00App");
    reconfigtest::Prepare(app, ports);
    ASSERT_EQ(app.LoadItems(0, "Outlook"), S_OK);
    ASSERT_EQ(app.GetItemCount(), 17);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(app.GetItem(i)->Transition(TRUE, TRUE), S_OK) << i;
        ports.SaveMappings();
    }
    // Taken after the sixteen enablings, so any value the refused one changes in its account would
    // show up as a difference.
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
    EXPECT_EQ(app.GetItem(16)->Transition(TRUE, TRUE), E_HANDLE);
    ports.SaveMappings();
    EXPECT_EQ(app.GetItem(16)->GetState(), CConfigurableItem::IS_NOT_USING);
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft"), before);
    // The copy of the old values is written before the ports are asked for, so it exists even
    // after the refusal. It lies under the app's own key, outside the snapshot.
    EXPECT_EQ(Value("Software\\Torlesk\\VPOutlook00App\\116_org", "POP3 Server")->second,
              Text("pop16.example"));
    EXPECT_EQ(StoredMask(), 0xFFFFFFFFu);
    EXPECT_EQ(StoredTable("POP3").size() + StoredTable("SMTP").size(), 32u);
}

// An enabling that gets its SMTP port but no POP3 port leaves no mapping.
TEST_F(MailAccounts, AFailedEnablingGivesBackThePortItTook) {
    // 0x7fffffff marks slots 0 to 30 as taken and leaves only bit 31, port 9031. The SMTP side
    // gets it and the POP3 side finds nothing.
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping]\n"
         "\"AvailPorts\"=dword:7fffffff\n");
    CPortManager ports;
    auto app = OutlookExpress(ports);
    EXPECT_EQ(Item(*app, "00000001")->Transition(TRUE, TRUE), E_HANDLE);
    // A friendly server's failure, thrown from inside the port manager, too.
    EXPECT_EQ(Item(*app, "00000007")->Transition(TRUE, TRUE), E_HANDLE);
    ports.SaveMappings();
    // The mask is back at its seeded value, so slot 31 is free again for another account.
    EXPECT_EQ(StoredMask(), 0x7FFFFFFFu);
    EXPECT_EQ(StoredTable("SMTP"), Table{});
    EXPECT_EQ(StoredTable("POP3"), Table{});
    EXPECT_EQ(Item(*app, "00000001")->GetState(), CConfigurableItem::IS_NOT_USING);
    EXPECT_EQ(Value(Account("00000007"), "POP3 User Name")->second, Text("erin/pop.real.example"));
}

// A restore that would find only one of its two mappings releases neither,
// so the account never points at a released port.
TEST_F(MailAccounts, ARestoreChecksBothMappingsBeforeReleasingEither) {
    {
        CPortManager ports;
        auto app = OutlookExpress(ports);
        // There is no explicit save: the manager stores its mappings when the scope destroys it.
        ASSERT_EQ(Item(*app, "00000001")->Transition(TRUE, TRUE), S_OK);
    }
    HKEY pop3 = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3",
                            0, KEY_ALL_ACCESS, &pop3),
              ERROR_SUCCESS);
    // Port 9001 is the POP3 side of the account, so the SMTP mapping on 9000 is now the only one
    // left.
    RegDeleteValueA(pop3, "9001");
    RegCloseKey(pop3);
    // Covers the whole user hive, with the port tables and the copies as well as the accounts,
    // because the failed restore may change none of them.
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER);

    CPortManager ports;
    auto app = OutlookExpress(ports);
    CConfigurableItem* item = Item(*app, "00000001");
    // The result 1 is not negative, so SUCCEEDED() would accept it. Callers have to compare with
    // S_OK to notice that nothing was restored.
    EXPECT_EQ(item->Transition(FALSE, TRUE), 1);
    EXPECT_EQ(item->GetState(), CConfigurableItem::IS_ERROR);
    ports.SaveMappings();
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER), before);
}

TEST_F(MailAccounts, RefusalsThatChangeNothing) {
    // With the default port the mapping text would be 250 characters plus ";110;1", 256 in all,
    // and the closing null would make it 257 bytes, one more than the 256-byte buffer used to read
    // it back.
    const std::string longServer(250, 'p');
    Seed("[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Account Manager\\Accounts\\00000010]\n"
         "\"POP3 Server\"=\"" +
         longServer + "\"\n\"SMTP Server\"=\"smtp.example.net\"\n");
    CPortManager ports;
    auto app = OutlookExpress(ports);
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
    // An unusable server name gives a different code from E_HANDLE, which stands for having no
    // free port.
    EXPECT_EQ(Item(*app, "00000010")->Transition(TRUE, TRUE), E_INVALIDARG);
    EXPECT_EQ(Item(*app, "00000008")->Transition(TRUE, TRUE), 1); // invalid
    // Never enabled: nothing to restore from.
    CConfigurableItem* item = Item(*app, "00000002");
    EXPECT_EQ(item->HasPrevSetting(), 0u);
    ports.SaveMappings();
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft"), before);
    // Nothing may have written a mask at all here, and a missing one counts as no slot taken.
    EXPECT_EQ(StoredMask().value_or(0), 0u);
}

// The same item is enabled and then disabled, with the mark deleted from the registry in between.
// The restore therefore has to look at the stored mark at that moment and not at what the item
// remembers.
TEST_F(MailAccounts, RestoringWithoutTheBoundMarksFails) {
    CPortManager ports;
    auto app = OutlookExpress(ports);
    CConfigurableItem* item = Item(*app, "00000002");
    ASSERT_EQ(item->Transition(TRUE, TRUE), S_OK);
    HKEY account = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Account("00000002").c_str(), 0, KEY_ALL_ACCESS, &account),
              ERROR_SUCCESS);
    RegDeleteValueA(account, "Bound");
    RegCloseKey(account);
    EXPECT_EQ(item->Transition(FALSE, TRUE), 1);
    // The refused restore leaves the account redirected, not half restored.
    EXPECT_EQ(Value(Account("00000002"), "SMTP Server")->second, Text("localhost"));
}

TEST_F(MailAccounts, Outlook98ListsBothAccountManagerKeys) {
    SeedFixture("outlook98.reg");
    CPortManager ports;
    // This constructor takes two account keys before the app's own key, and the items of both go
    // into one list.
    CAccountManagerApp app("Software\\Microsoft\\Office\\8.0\\Outlook\\OMI Account Manager\\Accounts",
                           "Software\\Microsoft\\Office\\8.0\\Outlook\\Internet Account Manager\\Accounts",
                           "Software\\Torlesk\\VPOutlook98App");
    app.SetPortManager(&ports);
    EXPECT_EQ(app.LoadItems(0, "Outlook"), S_OK);
    ASSERT_EQ(app.GetItemCount(), 1);
    EXPECT_EQ(app.GetItem(0)->GetName(), "Office 98 mail");

    // Not installed: nothing listed, and no key made for it.
    CAccountManagerApp missing("Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts",
                               "Software\\Torlesk\\VPOutlook00App");
    missing.SetPortManager(&ports);
    EXPECT_EQ(missing.LoadItems(0, "Outlook"), 1);
    HKEY key = nullptr;
    // Opening with RegOpenKeyExA creates nothing, so "not found" proves that LoadItems only tried
    // to open the path. Creating it would leave traces of a program that is not installed.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\Outlook", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

} // namespace
