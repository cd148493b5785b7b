/*
 * Drives the browser's proxy items from end to end: registry values are seeded, a program object
 * is built over them, an item is switched, and the result is read back. Results are checked in two
 * places, the raw registry values and the options that WinInet reports, since an item must change
 * and restore both. Snapshots taken before a switch are compared with the state after the restore.
 * Most tests build a new program object for a later step, so that its state must come from what
 * was stored and not from memory.
 */
#include "panel/reconfig/DialUpProxyItem.h"
#include "panel/reconfig/IEProxyApp.h"
#include "panel/reconfig/LanProxyItem.h"

#include "panel/reconfig/tests/ReconfigTestSupport.h"

#include <platform/com.h>
#include <platform/kernel.h>
#include <platform/wininet.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using reconfigtest::Dword;
using reconfigtest::Seed;
using reconfigtest::SeedFixture;
using reconfigtest::Value;
using reconfigtest::WithoutBound;

namespace {

constexpr const char* kInternetSettings = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr DWORD kHttpPort = 8080;

// One connection's options as WinInet reports them; no proxy string at all (nullopt) is kept apart
// from an empty one, so a restore that leaves an empty string fails the comparison.
struct Options {
    DWORD flags;
    std::optional<std::string> proxy;
    bool operator==(const Options&) const = default;
};

// Asks WinInet for a connection's flags and proxy server in a single call. A null connection means
// the LAN, otherwise it is the name of a dial-up entry.
Options Query(const char* connection) {
    INTERNET_PER_CONN_OPTIONA options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, const_cast<LPSTR>(connection), 2, 0, options};
    DWORD length = sizeof list;
    EXPECT_TRUE(InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &length));
    Options result{options[0].Value.dwValue, std::nullopt};
    if (options[1].Value.pszValue) {
        result.proxy = options[1].Value.pszValue;
        // WinInet allocates the string for the caller, who must free it; it is copied into the
        // result first.
        GlobalFree(reinterpret_cast<HGLOBAL>(options[1].Value.pszValue));
    }
    return result;
}

// Each test starts from the seeded browser fixture. Modules or single functions that a test hides
// are noted in m_hidden, so that TearDown can show them again even when an assertion ends the test
// early.
class BrowserProxy : public reconfigtest::RegistryTest {
protected:
    void SetUp() override { SeedFixture("internet-explorer.reg"); }
    void TearDown() override {
        for (const char* hidden : m_hidden)
            VxHideSystemModule(hidden, FALSE);
        reconfigtest::RegistryTest::TearDown();
    }

    // Takes a module ("wininet.dll") or one function of it ("wininet.dll!InternetSetOptionA"). The
    // pointer itself is kept until TearDown, so the name must live that long; the tests pass
    // string literals.
    void Hide(const char* name) {
        VxHideSystemModule(name, TRUE);
        m_hidden.push_back(name);
    }

    // The browser as the programs page makes it.
    static std::unique_ptr<CIEProxyApp> Browser(const char* version = "6.0.2800.1106") {
        // Endpoint and version are set before LoadItems, because the list of items depends on the
        // version and an item's state on the endpoint it is compared with.
        auto app = std::make_unique<CIEProxyApp>();
        app->SetHTTPEndpoint("localhost", kHttpPort);
        app->SetVersion(version);
        app->LoadItems(0, "Internet Explorer");
        return app;
    }

    // Finds an item by its exact name. A missing one is recorded as a failure but does not stop
    // the test, and the caller gets null. The cast relies on the browser's items all being proxy
    // items.
    static CProxyItem* Item(CConfigurableApp& app, const char* name) {
        for (int i = 0; i < app.GetItemCount(); ++i)
            if (app.GetItem(i)->GetName() == name)
                return static_cast<CProxyItem*>(app.GetItem(i));
        ADD_FAILURE() << "no item " << name;
        return nullptr;
    }

    static std::vector<std::string> Names(const CConfigurableApp& app) {
        std::vector<std::string> names;
        for (int i = 0; i < app.GetItemCount(); ++i)
            names.push_back(app.GetItem(i)->GetName().str());
        return names;
    }

    std::vector<const char*> m_hidden;
};

// From version 5 on the dial-up entries join the LAN item, version 4 has the LAN alone and version
// 3 nothing. Without the internet library, the dial-up library or one of the functions needed from
// them, the list falls back to the LAN alone.
TEST_F(BrowserProxy, TheItemsDependOnTheVersionAndTheLibraries) {
    const struct {
        const char* what;
        const char* version;
        const char* hidden;
        std::vector<std::string> names;
    } cases[] = {
        {"version 6", "6.0.2800.1106", nullptr, {"LAN Settings", "Home ISP", "Office"}},
        {"version 5", "5.50.4134.0600", nullptr, {"LAN Settings", "Home ISP", "Office"}},
        {"version 4", "4.72.3110.0", nullptr, {"LAN Settings"}},
        {"version 3", "3.0", nullptr, {}},
        {"no internet library", "6.0", "wininet.dll", {"LAN Settings"}},
        {"no option query", "6.0", "wininet.dll!InternetQueryOptionA", {"LAN Settings"}},
        {"no dial-up library", "6.0", "rasapi32.dll", {"LAN Settings"}},
        {"no phonebook listing", "6.0", "rasapi32.dll!RasEnumEntriesA", {"LAN Settings"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Hidden before the program object is made, since each object keeps the functions it
        // finds.
        if (c.hidden)
            Hide(c.hidden);
        auto app = Browser(c.version);
        EXPECT_EQ(Names(*app), c.names);
        // Shown again at once, so that the next case lacks only its own library; TearDown repeats
        // this harmlessly for the noted names.
        if (c.hidden)
            VxHideSystemModule(c.hidden, FALSE);
    }
}

// Each program object keeps the internet library's entry points it found:
// one made while the setting call was missing still cannot set the proxy
// after another object has found the call.
TEST_F(BrowserProxy, EachProgramObjectKeepsTheEntryPointsItFound) {
    Hide("wininet.dll!InternetSetOptionA");
    auto without = Browser();
    VxHideSystemModule("wininet.dll!InternetSetOptionA", FALSE);
    auto with = Browser();
    EXPECT_EQ(Item(*without, "LAN Settings")->Transition(TRUE, TRUE), E_INVALIDARG);
    EXPECT_EQ(Item(*with, "LAN Settings")->Transition(TRUE, TRUE), S_OK);
}

TEST_F(BrowserProxy, ABrowserThatIsNotInstalledHasNoItemsAndGetsNoKey) {
    // Removes what SetUp seeded, so that Software\Microsoft does not exist; the open below then
    // proves that looking for the browser did not create it.
    reconfigtest::RegistryTest::TearDown();
    auto missing = Browser();
    EXPECT_EQ(missing->GetItemCount(), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);

    // Now Software\Microsoft exists but the Internet Settings key under it does not, which must
    // count as not installed too.
    Seed("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n");
    auto withoutSettings = Browser();
    EXPECT_EQ(withoutSettings->GetItemCount(), 0);
}

// Entries whose backup keys would be another item's are left out.
TEST_F(BrowserProxy, DialUpEntriesThatWouldShareAnItemsKeysAreLeftOut) {
    // Registry key names ignore case, and an item's backup key is its name with "_org" added. So
    // "LAN settings" collides with the LAN item, "Office_ORG" with the backup of Office and "Lan
    // Settings_org" with the backup of the LAN. "Travel_org" stays, because there is no entry
    // named Travel whose backup it could be.
    Seed("[HKEY_CURRENT_USER\\Software\\VxPlatform\\RAS\\Phonebook\\LAN settings]\n"
         "[HKEY_CURRENT_USER\\Software\\VxPlatform\\RAS\\Phonebook\\Office_ORG]\n"
         "[HKEY_CURRENT_USER\\Software\\VxPlatform\\RAS\\Phonebook\\Lan Settings_org]\n"
         "[HKEY_CURRENT_USER\\Software\\VxPlatform\\RAS\\Phonebook\\Travel_org]\n");
    auto app = Browser();
    EXPECT_EQ(Names(*app), (std::vector<std::string>{"LAN Settings", "Home ISP", "Office", "Travel_org"}));
}

// For each form of the user's proxy: enabling routes http through the local
// proxy, keeps the others and sets the LAN's flags; disabling gives the
// browser's key back exactly (only Bound is new) and the flags too.
TEST_F(BrowserProxy, TheLanIsEnabledAndRestoredExactlyForEveryProxyForm) {
    // The values seeded into the browser's key, the proxy text expected after enabling, and the
    // LAN's flags before it. The last case has a proxy text that is switched off: it is not
    // carried into ours, yet must come back on restore.
    const struct {
        const char* values;
        const char* ours;
        DWORD flagsBefore;
    } cases[] = {
        {"", "http=localhost:8080", PROXY_TYPE_DIRECT},
        {"\"ProxyServer\"=\"A:80\"\n\"ProxyEnable\"=dword:00000001\n",
         "ftp=A:80;gopher=A:80;http=localhost:8080;https=A:80;socks=A:80",
         PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY},
        {"\"ProxyServer\"=\"http=A:80;ftp=B:21\"\n\"ProxyEnable\"=dword:00000001\n",
         "http=localhost:8080;ftp=B:21", PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY},
        {"\"ProxyServer\"=\"ftp=B:21\"\n\"ProxyEnable\"=dword:00000001\n", "ftp=B:21;http=localhost:8080",
         PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY},
        {"\"ProxyServer\"=\"A:80\"\n\"ProxyEnable\"=dword:00000000\n", "http=localhost:8080",
         PROXY_TYPE_DIRECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        Seed(std::string("[HKEY_CURRENT_USER\\") + kInternetSettings + "]\n" + c.values);
        const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
        const Options optionsBefore = Query(nullptr);
        EXPECT_EQ(optionsBefore.flags, c.flagsBefore);
        {
            // The scope ends this program object before the checks, and the second one below has
            // to recognise the enabled state from the registry.
            auto app = Browser();
            CProxyItem* lan = Item(*app, "LAN Settings");
            ASSERT_EQ(lan->GetState(), CConfigurableItem::IS_NOT_USING);
            EXPECT_EQ(lan->GetOurProxy(), c.ours);
            ASSERT_EQ(lan->Transition(TRUE, TRUE), S_OK);
        }
        // The stored bytes of a REG_SZ include the terminating NUL, so the expected text needs one
        // as well.
        EXPECT_EQ(Value(kInternetSettings, "ProxyServer")->second, std::string(c.ours) + '\0');
        EXPECT_EQ(Value(kInternetSettings, "ProxyEnable")->second, Dword(1));
        EXPECT_EQ(Value(kInternetSettings, "Bound")->second, Dword(1));
        EXPECT_EQ(Value(kInternetSettings, "User Agent"), std::nullopt); // never written
        // 12 is the script flag (4) and the detection flag (8) together. Flags of 1 (direct) thus
        // become 3, and 3 stays 3.
        EXPECT_EQ(Query(nullptr), (Options{(c.flagsBefore & ~DWORD(12)) | PROXY_TYPE_PROXY, c.ours}));
        {
            auto app = Browser();
            CProxyItem* lan = Item(*app, "LAN Settings");
            ASSERT_EQ(lan->GetState(), CConfigurableItem::IS_USING);
            EXPECT_TRUE(lan->IsOurSettingActive());
            ASSERT_EQ(lan->Transition(FALSE, TRUE), S_OK);
        }
        // Bound was not there before enabling and remains afterwards with the value 0, so it is
        // left out of the comparison and checked by itself.
        EXPECT_EQ(WithoutBound(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft")),
                  WithoutBound(before));
        EXPECT_EQ(Value(kInternetSettings, "Bound")->second, Dword(0));
        EXPECT_EQ(Query(nullptr), optionsBefore);
        // Wipes and seeds the registry again, so that Bound and the values of this case do not
        // reach the next one, whose seed may not set them.
        reconfigtest::RegistryTest::TearDown();
        SeedFixture("internet-explorer.reg");
    }
}

// The flags are WinInet's: the automatic ones are cleared and the proxy flag
// set (direct, script and detection, 0x0D, become direct and proxy, 3), and
// ProxyEnable is 1 from the proxy flag, never the flags: a connection set to
// its proxy alone (2, no direct flag) uses the local proxy too. The LAN's
// proxy flag is the browser's ProxyEnable itself.
TEST_F(BrowserProxy, EnablingTheLanClearsTheAutomaticFlagsAndSetsTheProxyFlag) {
    // flags is what the item must read from the seed, applied what WinInet must report after
    // enabling. The third seed stores Flags as 0 but ProxyEnable as 1, which reads as 2.
    const struct {
        const char* seed; // the LAN's values
        DWORD flags, applied;
    } cases[] = {
        {"[HKEY_CURRENT_USER\\Software\\VxPlatform\\Internet\\LAN]\n\"Flags\"=dword:0000000d\n", 0x0D, 0x03},
        {"[HKEY_CURRENT_USER\\Software\\VxPlatform\\Internet\\LAN]\n\"Flags\"=dword:00000001\n", 0x01, 0x03},
        {"[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n"
         "\"ProxyEnable\"=dword:00000001\n\"ProxyServer\"=\"A:80\"\n"
         "[HKEY_CURRENT_USER\\Software\\VxPlatform\\Internet\\LAN]\n\"Flags\"=dword:00000000\n",
         0x02, 0x02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        // A seed adds to the values already there, so each case starts again from the plain
        // fixture.
        TearDown();
        SetUp();
        Seed(c.seed);
        const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
        auto app = Browser("5.00.2614.3500");
        CProxyItem* lan = Item(*app, "LAN Settings");
        EXPECT_EQ(lan->GetConnectionFlags(), c.flags);
        ASSERT_EQ(lan->Transition(TRUE, TRUE), S_OK);
        EXPECT_EQ(Query(nullptr).flags, c.applied);
        EXPECT_EQ(Value(kInternetSettings, "ProxyEnable")->second, Dword(1));
        // The backup holds the flags from before the switch, for the first case 0x0D and not the
        // applied 3; the restore needs them to bring back the automatic settings.
        EXPECT_EQ(Value("Software\\Torlesk\\VPIEApp\\LAN Settings_org", "PerConnFlag")->second,
                  Dword(c.flags));
        // As the next page finds it.
        EXPECT_EQ(Item(*Browser("5.00.2614.3500"), "LAN Settings")->GetState(), CConfigurableItem::IS_USING);
        ASSERT_EQ(lan->Transition(FALSE, TRUE), S_OK);
        EXPECT_EQ(Query(nullptr).flags, c.flags);
        EXPECT_EQ(WithoutBound(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft")),
                  WithoutBound(before));
    }
}

// For this version the test looks at registry values only and does not ask WinInet. The user's
// proxy is switched off at the start, so the new text is the http entry alone, and the restore
// must bring back both "A:80" and the 0.
TEST_F(BrowserProxy, Version4KeepsItsProxyInTheBrowsersValuesAlone) {
    Seed(std::string("[HKEY_CURRENT_USER\\") + kInternetSettings + "]\n\"ProxyServer\"=\"A:80\"\n" +
         "\"ProxyEnable\"=dword:00000000\n");
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
    auto app = Browser("4.72.3110.0");
    CProxyItem* lan = Item(*app, "LAN Settings");
    ASSERT_EQ(lan->Transition(TRUE, TRUE), S_OK);
    EXPECT_EQ(Value(kInternetSettings, "ProxyServer")->second, std::string("http=localhost:8080") + '\0');
    EXPECT_EQ(Value(kInternetSettings, "ProxyEnable")->second, Dword(1));
    ASSERT_EQ(lan->Transition(FALSE, TRUE), S_OK);
    EXPECT_EQ(WithoutBound(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft")),
              WithoutBound(before));
}

// An item counts as using the local proxy only when the text matches in case, the port is ours and
// the proxy is switched on; each later case breaks just one of these.
TEST_F(BrowserProxy, StatusWantsExactlyTheLocalProxy) {
    const struct {
        const char* values;
        int state;
    } cases[] = {
        {"\"ProxyServer\"=\"http=localhost:8080\"\n\"ProxyEnable\"=dword:00000001\n",
         CConfigurableItem::IS_USING},
        {"\"ProxyServer\"=\"HTTP=LOCALHOST:8080\"\n\"ProxyEnable\"=dword:00000001\n",
         CConfigurableItem::IS_NOT_USING},
        {"\"ProxyServer\"=\"http=localhost:8081\"\n\"ProxyEnable\"=dword:00000001\n",
         CConfigurableItem::IS_NOT_USING},
        {"\"ProxyServer\"=\"http=localhost:8080\"\n\"ProxyEnable\"=dword:00000000\n",
         CConfigurableItem::IS_NOT_USING},
    };
    // Each case seeds both values and nothing is switched, so one case overwrites the other
    // without a reset between them.
    for (const auto& c : cases) {
        Seed(std::string("[HKEY_CURRENT_USER\\") + kInternetSettings + "]\n" + c.values);
        auto app = Browser();
        EXPECT_EQ(Item(*app, "LAN Settings")->GetState(), c.state) << c.values;
    }
}

// Without the call that sets the options nothing can be changed, and that
// is told, not taken for success.
TEST_F(BrowserProxy, AProxySettingThatCannotBeMadeIsReportedAndChangesNothing) {
    Seed(std::string("[HKEY_CURRENT_USER\\") + kInternetSettings + "]\n\"ProxyServer\"=\"A:80\"\n" +
         "\"ProxyEnable\"=dword:00000001\n");
    // Must come before Browser(), as a program object made earlier would already hold the
    // function.
    Hide("wininet.dll!InternetSetOptionA");
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
    auto app = Browser();
    CProxyItem* lan = Item(*app, "LAN Settings");
    EXPECT_EQ(lan->Transition(TRUE, TRUE), E_INVALIDARG);
    EXPECT_EQ(lan->GetState(), CConfigurableItem::IS_NOT_USING);
    // Compared without leaving out Bound: a refused switch may not even add that mark.
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft"), before);
}

// A dial-up entry is switched through its WinInet options, while its record lies under the
// program's own Connections key and not in the browser's. Both entries are taken through a full
// round, each with new program objects for enabling and restoring.
TEST_F(BrowserProxy, ADialUpEntryIsEnabledThroughItsOptionsAndRestored) {
    const auto browserBefore = vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft");
    for (const char* entry : {"Office", "Home ISP"}) {
        SCOPED_TRACE(entry);
        // The flags differ from entry to entry, so the expected ones are derived from what each
        // reports now.
        const Options before = Query(entry);
        {
            auto app = Browser();
            CProxyItem* item = Item(*app, entry);
            ASSERT_EQ(item->GetState(), CConfigurableItem::IS_NOT_USING);
            ASSERT_EQ(item->Transition(TRUE, TRUE), S_OK);
            EXPECT_EQ(Query(entry).flags, (before.flags & ~DWORD(12)) | PROXY_TYPE_PROXY);
        }
        const std::string record = std::string("Software\\Torlesk\\VPIEApp\\Connections\\") + entry;
        EXPECT_EQ(Value(record, "ProxyEnable")->second, Dword(1));
        EXPECT_EQ(Value(record, "Bound")->second, Dword(1));
        {
            auto app = Browser();
            CProxyItem* item = Item(*app, entry);
            ASSERT_EQ(item->GetState(), CConfigurableItem::IS_USING);
            ASSERT_EQ(item->Transition(FALSE, TRUE), S_OK);
        }
        EXPECT_EQ(Query(entry), before);
    }
    // Nothing landed in the browser's keys (no key named by an entry).
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Microsoft"), browserBefore);
    // The LAN still connects directly with no proxy, so switching an entry did not spill over into
    // it.
    EXPECT_EQ(Query(nullptr), (Options{PROXY_TYPE_DIRECT, std::nullopt}));
}

// Deletes the Bound mark from the LAN's backup key between enabling and restoring. The restore
// must then refuse, put the item into the error state and leave the local proxy in the browser's
// key instead of writing back a backup it cannot vouch for.
TEST_F(BrowserProxy, RestoringWithoutTheBoundMarksFails) {
    auto app = Browser();
    CProxyItem* lan = Item(*app, "LAN Settings");
    ASSERT_EQ(lan->Transition(TRUE, TRUE), S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Torlesk\\VPIEApp\\LAN Settings_org", 0,
                            KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegDeleteValueA(key, "Bound");
    RegCloseKey(key);
    // The result is exactly 1, a value that the FAILED macro does not treat as a failure, so
    // callers have to compare with S_OK.
    EXPECT_EQ(lan->Transition(FALSE, TRUE), 1);
    EXPECT_EQ(lan->GetState(), CConfigurableItem::IS_ERROR);
    EXPECT_EQ(Value(kInternetSettings, "ProxyServer")->second, std::string("http=localhost:8080") + '\0');
}

} // namespace
