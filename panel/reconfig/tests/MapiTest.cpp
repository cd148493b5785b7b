/*
 * These tests redirect mail settings kept inside MAPI profiles and check that the profiles come
 * back unchanged. Two kinds of app are used: one lists the accounts of a single profile and takes
 * ports from the 9000 block, the other lists one mail service per profile and uses the standard
 * ports 25 and 110. As the services have to share those two ports, their mappings count uses, and
 * most of the checks concern that count. Items are changed through Transition, and SaveMappings
 * has to follow before the stored tables are read.
 */
#include "panel/reconfig/InternetMailSection.h"
#include "panel/reconfig/MapiInternetMailApp.h"
#include "panel/reconfig/MapiProfileApp.h"
#include "panel/reconfig/MapiProfiles.h"
#include "panel/reconfig/PortManager.h"

#include "panel/reconfig/tests/ReconfigTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using reconfigtest::Seed;
using reconfigtest::SeedFixture;
using reconfigtest::StoredMask;
using reconfigtest::StoredTable;
using reconfigtest::Value;
using reconfigtest::WithoutBound;
using Table = std::map<std::string, std::string>;

namespace {

// The service sections of the fixture's profiles.
constexpr const char* kOutlookService = "496e7465726e6574204d61696c203100";
// Section names are 32 hexadecimal digits, two for each of the 16 bytes of a UID.
constexpr const char* kSecondService = "101112131415161718191a1b1c1d1e1f";
constexpr const char* kOtherService = "496e7465726e6574204d61696c203300";

// Gives the path of a profile under the NT form of the root, relative to HKEY_CURRENT_USER.
std::string Profile(const char* profile) {
    return std::string(kProfilesRootNT) + "\\" + profile;
}

// Gives the bytes of a UTF-16 string with its closing null, as they lie in a binary value:
// "localhost" is 10 units, 20 bytes. The length is passed explicitly because every second byte of
// such text is zero and would end a plain C string.
std::string Wide(const char16_t* text) {
    std::u16string wide(text);
    wide.push_back(u'\0');
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
}

// Each test starts with the same profiles. Some of them clear the registry again partway through,
// to begin from another state.
class Mapi : public reconfigtest::RegistryTest {
protected:
    void SetUp() override { SeedFixture("mapi-profiles.reg"); }

    // Loads one item for each profile that has an Internet Mail service. The port manager is the
    // caller's and has to outlive the app.
    static std::unique_ptr<CMapiInternetMailApp> InternetMail(CPortManager& ports) {
        auto app = std::make_unique<CMapiInternetMailApp>(kProfilesRootNT);
        reconfigtest::Prepare(*app, ports);
        EXPECT_EQ(app->LoadItems(0, "Outlook"), S_OK);
        return app;
    }

    // Searches by the displayed name, which differs for each service in the fixture. The item
    // found still belongs to the app.
    static CConfigurableItem* Service(CConfigurableApp& app, const char* name) {
        for (int i = 0; i < app.GetItemCount(); ++i)
            if (app.GetItem(i)->GetName() == name)
                return app.GetItem(i);
        ADD_FAILURE() << "no service " << name;
        return nullptr;
    }
};

// Checks the lookup alone, without an app or ports. A profile without such a service and a profile
// that does not exist both give an empty name, so a caller cannot tell them apart by the result.
TEST_F(Mapi, TheInternetMailSectionIsNamedByTheServiceUid) {
    const struct {
        const char* profile;
        const char* section;
    } cases[] = {
        {"Outlook", kOutlookService}, // passes over a provider whose DLL name is in lower case
        {"Second", kSecondService},   // a binary UID
        {"Other", kOtherService},     // passes over providers without a UID or with a number
        {"Empty", ""},
        {"Missing", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindInternetMailSection(HKEY_CURRENT_USER, Profile(c.profile).c_str()), c.section)
            << c.profile;
}

// Enables and restores an account whose texts are stored as binary UTF-16. The restore runs with a
// new manager and app, so it depends on the registry alone.
TEST_F(Mapi, Outlook2002AccountsAreUtf16AndComeBackExactly) {
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
    const std::string account = Profile("Outlook") + "\\" + kOutlook2002Accounts + "\\00000001";
    {
        CPortManager ports;
        CMapiProfileApp app(kProfilesRootNT, "Outlook");
        reconfigtest::Prepare(app, ports);
        ASSERT_EQ(app.LoadItems(0, "Outlook"), S_OK);
        ASSERT_EQ(app.GetItemCount(), 2);
        EXPECT_EQ(app.GetItem(0)->GetName(), "Home");
        EXPECT_EQ(app.GetItem(1)->GetName(), "会社のメール");
        // The profile name is part of the own key. Accounts are numbered within a profile, so
        // without it the copies of "00000001" from two profiles would overwrite each other.
        EXPECT_EQ(app.GetOwnKey(), "Software\\Torlesk\\VPOutlook02App\\Outlook");
        ASSERT_EQ(app.GetItem(0)->Transition(TRUE, TRUE), S_OK);
        ports.SaveMappings();
        // The new server name must keep the type and encoding of the old one: REG_BINARY, two
        // bytes per character, closing null included.
        EXPECT_EQ(Value(account, "SMTP Server"), std::make_pair(DWORD(REG_BINARY), Wide(u"localhost")));
        EXPECT_EQ(StoredTable("SMTP"), (Table{{"9000", "smtp.example.net;25;1"}}));
        EXPECT_EQ(StoredTable("POP3"), (Table{{"9001", "pop.example.net;110;1"}}));
    }
    {
        CPortManager ports;
        CMapiProfileApp app(kProfilesRootNT, "Outlook");
        reconfigtest::Prepare(app, ports);
        ASSERT_EQ(app.LoadItems(0, "Outlook"), S_OK);
        ASSERT_EQ(app.GetItem(0)->GetState(), CConfigurableItem::IS_USING);
        ASSERT_EQ(app.GetItem(0)->Transition(FALSE, TRUE), S_OK);
        ports.SaveMappings();
    }
    EXPECT_EQ(WithoutBound(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft")),
              WithoutBound(before));
    EXPECT_EQ(StoredMask(), 0u);

    // The 95 form of the root, and a profile without accounts.
    CPortManager ports;
    CMapiProfileApp old(kProfilesRoot95, "Ninety-five");
    old.SetPortManager(&ports);
    EXPECT_EQ(old.LoadItems(0, "Outlook"), S_OK);
    EXPECT_EQ(old.GetItemCount(), 1);
    CMapiProfileApp empty(kProfilesRootNT, "Empty");
    empty.SetPortManager(&ports);
    // A profile without accounts gives 1, not S_OK, just as a missing key does.
    EXPECT_EQ(empty.LoadItems(0, "Outlook"), 1);
}

// Two profiles on one server share the standard ports; restoring one keeps
// the mappings for the other, and restoring both gives the profiles back
// exactly.
TEST_F(Mapi, TwoProfilesOnOneServerShareTheStandardPorts) {
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
    CPortManager ports;
    auto app = InternetMail(ports);
    ASSERT_EQ(app->GetItemCount(), 3);
    CConfigurableItem* first = Service(*app, "Internet Mail");
    CConfigurableItem* second = Service(*app, "Internet Mail (second)");
    ASSERT_EQ(first->Transition(TRUE, TRUE), S_OK);
    ports.SaveMappings();
    EXPECT_EQ(StoredTable("POP3"), (Table{{"110", "mail.example.net;110;1"}}));
    EXPECT_EQ(StoredTable("SMTP"), (Table{{"25", "mail.example.net;25;1"}}));
    // The length is given so that the closing null counts: 9 characters and the null make 10
    // bytes.
    EXPECT_EQ(Value(Profile("Outlook") + "\\" + kOutlookService, "001e6600")->second,
              std::string("localhost\0", 10));
    ASSERT_EQ(second->Transition(TRUE, TRUE), S_OK);
    ports.SaveMappings();
    // The second service adds a use to the existing entry instead of making another, so the count
    // goes from 1 to 2.
    EXPECT_EQ(StoredTable("POP3"), (Table{{"110", "mail.example.net;110;2"}}));
    EXPECT_EQ(StoredMask().value_or(0), 0u); // the standard ports take no slot

    // Another server cannot have them now.
    CConfigurableItem* other = Service(*app, "Internet Mail (other)");
    // Port 110 can lead to one server only. Handing it out again would send the mail of the first
    // two services to the wrong server.
    EXPECT_EQ(other->Transition(TRUE, TRUE), E_INVALIDARG);
    EXPECT_EQ(other->GetState(), CConfigurableItem::IS_NOT_USING);

    // Takes one use away, from 2 to 1. The entry has to stay, because the second service still
    // points at the local host.
    ASSERT_EQ(first->Transition(FALSE, TRUE), S_OK);
    ports.SaveMappings();
    EXPECT_EQ(StoredTable("POP3"), (Table{{"110", "mail.example.net;110;1"}}));
    EXPECT_EQ(StoredTable("SMTP"), (Table{{"25", "mail.example.net;25;1"}}));
    ASSERT_EQ(second->Transition(FALSE, TRUE), S_OK);
    ports.SaveMappings();
    // The last use is gone, and the entry with it.
    EXPECT_EQ(StoredTable("POP3"), Table{});
    EXPECT_EQ(WithoutBound(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft")),
              WithoutBound(before));
}

// Refusals that take nothing: another server holding the POP3 standard port
// (the SMTP one, taken first, is given back), and a friendly server.
TEST_F(Mapi, RefusedEnablingsTakeNoStandardPort) {
    // The first seed gives port 110 to another server; the second puts mail.example.net on a
    // friend list. Each round must end with the same refusal.
    for (const char* seed :
         {"[HKEY_CURRENT_USER\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3]\n"
          "\"110\"=\"elsewhere.example;110;1\"\n",
          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\FRIEND2\\"
          "mail.example.net]\n"}) {
        SCOPED_TRACE(seed);
        Seed(seed);
        CPortManager ports;
        auto app = InternetMail(ports);
        EXPECT_EQ(Service(*app, "Internet Mail")->Transition(TRUE, TRUE), E_INVALIDARG);
        ports.SaveMappings();
        // SMTP is handled before POP3, so an entry left here would be port 25 kept by a failed
        // enabling.
        EXPECT_EQ(StoredTable("SMTP"), Table{});
        EXPECT_EQ(Value(Profile("Outlook") + "\\" + kOutlookService, "001e6600")->second,
                  std::string("mail.example.net\0", 17));
        // Clears the seed of this round so that it cannot cause the refusal in the next. The
        // manager is still alive here and would write unsaved changes when destroyed, which is why
        // SaveMappings comes first.
        reconfigtest::RegistryTest::TearDown();
        SeedFixture("mapi-profiles.reg");
    }
}

// Without either standard-port mapping the restore fails and releases
// nothing: the other mapping stays for the service that still points here.
TEST_F(Mapi, ARestoreWithoutBothStandardMappingsReleasesNothing) {
    CPortManager ports;
    auto app = InternetMail(ports);
    CConfigurableItem* service = Service(*app, "Internet Mail");
    ASSERT_EQ(service->Transition(TRUE, TRUE), S_OK);
    ports.SaveMappings();
    // The single use of port 25 goes from 1 to 0 in the manager's memory. It is the same manager
    // the service asks during the restore, so the loss counts before any save.
    ASSERT_TRUE(ports.ReleaseStandardPort(25)); // lost meanwhile
    EXPECT_EQ(service->Transition(FALSE, TRUE), 1);
    EXPECT_EQ(service->GetState(), CConfigurableItem::IS_ERROR);
    ports.SaveMappings();
    // Port 110 was still there to release, yet its count stays at 1: both mappings are looked up
    // before either is touched.
    EXPECT_EQ(StoredTable("POP3"), (Table{{"110", "mail.example.net;110;1"}}));
    EXPECT_EQ(Value(Profile("Outlook") + "\\" + kOutlookService, "001e6600")->second,
              std::string("localhost\0", 10));

    // Pointing at the local host without the mappings, a service is invalid.
    CPortManager again;
    auto reread = InternetMail(again);
    // One missing mapping is enough for this state: 110 is still stored, only 25 is gone.
    EXPECT_EQ(Service(*reread, "Internet Mail")->GetState(), CConfigurableItem::IS_INVALID);
}

TEST_F(Mapi, ProfilesThatAreNotThereGiveNoItemsAndNoKeys) {
    // Removes the profiles that SetUp seeded, so the app meets a registry without any Microsoft
    // key.
    reconfigtest::RegistryTest::TearDown();
    CPortManager ports;
    CMapiInternetMailApp app(kProfilesRoot95);
    app.SetPortManager(&ports);
    EXPECT_EQ(app.LoadItems(0, "Outlook"), 1);
    HKEY key = nullptr;
    // The topmost key of the path is checked, so a key created at any level below it would be
    // noticed too.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
}

} // namespace
