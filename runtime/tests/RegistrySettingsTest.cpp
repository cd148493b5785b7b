/*
 * Checks the settings records that mirror registry keys in member variables. A record opens its
 * key and reads its values when constructed; setters change a member and mark it, and Exchange or
 * Write carries marked or absent values back. One Exchange method per record lists its values, and
 * its three flags choose between reading, writing, setting defaults and clearing. Tests seed the
 * key, build a record and compare the stored types and bytes. Later tests cover the modes for keys
 * that belong to other programs and for a hive that cannot be written.
 */
#include "runtime/AppNamesSettings.h"
#include "runtime/DirectSettings.h"
#include "runtime/HTTPSettings.h"
#include "runtime/MAILSettings.h"
#include "runtime/QFSettings.h"
#include "runtime/RadiusAuthSettings.h"
#include "runtime/ThinClientSettings.h"

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_registry_snapshot.h"

#include <platform/reg_file.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using vxtest::registry::Get;
using vxtest::registry::Set;

namespace {

constexpr const char* kHttpKey = "SOFTWARE\\Torlesk\\Client\\HTTPSettings";

// The text must begin with a key in brackets; the format header is added here. A failed assertion
// leaves only this helper, so the calling test goes on with an unseeded registry.
void Seed(const std::string& text) {
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile("REGEDIT4\n" + text, error)) << error.line << ": " << error.message;
}

// Uses EXPECT because the fatal assertions need a function returning void. On failure it returns
// null. The caller closes the key.
HKEY OpenMachine(const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS) << path;
    return key;
}

// A value of the key as (type, bytes); (0, "") when absent.
std::pair<DWORD, std::string> Stored(const char* path, const char* name) {
    HKEY key = OpenMachine(path);
    const auto value = Get(key, name);
    RegCloseKey(key);
    return value.value_or(std::make_pair(DWORD(0), std::string()));
}

// The four bytes as they lie in memory, low byte first on Windows: 99 becomes 63 00 00 00.
std::pair<DWORD, std::string> Dword(DWORD value) {
    return {REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4)};
}

// Every test starts from empty product keys.
class RegistrySettings : public testing::Test {
protected:
    void TearDown() override {
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Torlesk");
    }
};

// A record of the current user's hive with the value kinds the client's
// records do not use: a UTF-16 text and a 4-byte binary switch.
class CWideRecord : public CRegistrySettings {
public:
    // Open also reads the values, so it is called in the body: by then the members are initialised
    // and the virtual Exchange resolves to this class. A base constructor could not do this for
    // it.
    CWideRecord() { Open(HKEY_CURRENT_USER, "Software\\Torlesk\\WideRecord"); }
    // A clearing pass, which writes nothing: changes that were not written are lost with the
    // record.
    ~CWideRecord() override { Exchange(FALSE, FALSE, TRUE); }
    // One list of values serves all passes. With the three flags FALSE it reads; otherwise bWrite,
    // bSetDefault or bClear picks the work. The member function passed along decides how a value
    // is stored. The order of the calls is the order in which absent values are written, so moving
    // a line changes the layout of a new key.
    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override {
        const SPass pass = {bWrite, bSetDefault, bClear};
        ExchangeValue(pass, &CRegistrySettings::ExchangeWideString, "Name", m_strName, m_bNamePresent,
                      m_bNameChanged);
        ExchangeValue(pass, &CRegistrySettings::ExchangeBinary, "Switch", m_dwSwitch, m_bSwitchPresent,
                      m_bSwitchChanged);
    }

    CString m_strName;
    // Tells whether the last read found a usable value. Writing does not update it.
    BOOL m_bNamePresent = FALSE;
    // Set by the setters when the text really differs, and reset once a write pass has handled the
    // value.
    BOOL m_bNameChanged = FALSE;
    DWORD m_dwSwitch = 0;
    BOOL m_bSwitchPresent = FALSE;
    BOOL m_bSwitchChanged = FALSE;
};

TEST_F(RegistrySettings, EveryRecordCreatesItsKeyAndWritesItsAbsentValuesInOrder) {
    struct Case {
        const char* key;
        // A factory instead of a finished object, because constructing a record already creates
        // its key, and that has to happen inside the loop for the case at hand.
        std::function<std::unique_ptr<CRegistrySettings>()> make;
        std::vector<std::pair<const char*, DWORD>> values;
    };
    const Case cases[] = {
        {"SOFTWARE\\Torlesk\\AppNames",
         [] { return std::make_unique<CAppNamesSettings>(); },
         {{"ClientAppName", REG_SZ}}},
        {"SOFTWARE\\Torlesk\\Client\\DirectSettings",
         [] { return std::make_unique<CDirectSettings>(); },
         {{"ProxyEnable", REG_DWORD},
          {"Proxy", REG_SZ},
          {"ProxyPort", REG_DWORD},
          {"DirectModeEnabled", REG_DWORD},
          {"DirectModeExists", REG_DWORD}}},
        {kHttpKey,
         [] { return std::make_unique<CHTTPSettings>(); },
         {{"QF", REG_DWORD},
          {"ClientPort", REG_DWORD},
          {"ServerPort", REG_DWORD},
          {"Server", REG_SZ},
          {"Enabled", REG_DWORD}}},
        {"SOFTWARE\\Torlesk\\Client\\MAILSettings",
         [] { return std::make_unique<CMAILSettings>(); },
         {{"QF", REG_DWORD},
          {"SMTPServer", REG_SZ},
          {"SMTPServerPort", REG_DWORD},
          {"POP3Server", REG_SZ},
          {"POP3ServerPort", REG_DWORD},
          {"Server", REG_SZ}}},
        {"SOFTWARE\\Torlesk\\Client\\QFSettings",
         [] { return std::make_unique<CQFSettings>(); },
         {{"LastPicture", REG_SZ},
          {"QF", REG_DWORD},
          {"ExcellentScale", REG_DWORD},
          {"VeryGoodScale", REG_DWORD},
          {"GoodScale", REG_DWORD},
          {"FairScale", REG_DWORD},
          {"PoorScale", REG_DWORD},
          {"Preview", REG_DWORD}}},
        {"SOFTWARE\\Torlesk\\ThinClient",
         [] { return std::make_unique<CThinClientSettings>(); },
         {{"QF", REG_DWORD},
          {"AccelOn", REG_DWORD},
          {"Server", REG_SZ},
          {"ServerPort", REG_DWORD},
          {"ErrMsg", REG_SZ}}},
        {"SOFTWARE\\Torlesk\\Client\\RadiusAuth",
         [] { return std::make_unique<CRadiusAuthSettings>(); },
         {{"UserID", REG_SZ}, {"UserPwd", REG_SZ}, {"SavePasswd", REG_DWORD}, {"Enabled", REG_DWORD}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto record = c.make();
        // The lookup with at throws if the constructor did not create the key; the size shows that
        // it wrote no values yet.
        EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE, c.key).at(c.key).size(), 0u);
        record->Exchange(TRUE, FALSE, FALSE);
        std::vector<vxtest::registry::Value> expected;
        // An empty text is stored as its NUL alone and a number as four zero bytes. The comparison
        // covers names, types, data and order.
        for (const auto& [name, type] : c.values)
            expected.push_back({name, type, type == REG_SZ ? std::string(1, '\0') : std::string(4, '\0')});
        EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE, c.key).at(c.key), expected);
    }
}

TEST_F(RegistrySettings, ReadsValuesWithTheirPresenceAndWritesOnlyWhatChangedOrIsAbsent) {
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\HTTPSettings]\n"
         "\"QF\"=dword:0000004b\n"
         "\"ClientPort\"=\"8080\"\n"
         "\"Server\"=\"accel.example.net\"\n"
         "\"Enabled\"=dword:00000001\n");
    CHTTPSettings http;
    EXPECT_EQ(http.m_dwQF, 75u);
    EXPECT_TRUE(http.m_bQFPresent);
    EXPECT_EQ(http.m_dwClientPort, 0u); // a number stored as text
    // Text in a number's place counts as absent, so the next write pass replaces it: "8080"
    // becomes the number 0.
    EXPECT_FALSE(http.m_bClientPortPresent);
    EXPECT_FALSE(http.m_bServerPortPresent);
    EXPECT_EQ(http.m_strServer, "accel.example.net");
    EXPECT_TRUE(http.m_bServerPresent);
    EXPECT_TRUE(http.m_bEnabled);

    // Another writer changes a present value: an unchanged member leaves it.
    HKEY key = OpenMachine(kHttpKey);
    // The record read 75 and does not learn of the 99. Setting 75 again is no change, so the write
    // pass skips QF and the other writer's number survives.
    ASSERT_EQ(vxtest::registry::SetDword(key, "QF", 99), ERROR_SUCCESS);
    http.SetDword(75, &http.m_dwQF, &http.m_bQFChanged);
    http.SetString("accel.example.net", &http.m_strServer, &http.m_bServerChanged);
    EXPECT_FALSE(http.m_bQFChanged);
    EXPECT_FALSE(http.m_bServerChanged);
    http.Exchange(TRUE, FALSE, FALSE);
    EXPECT_EQ(Stored(kHttpKey, "QF"), Dword(99));
    EXPECT_EQ(Stored(kHttpKey, "ClientPort"), Dword(0));
    EXPECT_EQ(Stored(kHttpKey, "ServerPort"), Dword(0));

    // Absent values stay absent for the record and are written at every pass.
    EXPECT_FALSE(http.m_bClientPortPresent);
    // The record still takes ClientPort for absent, because presence is settled by reading and not
    // by its own earlier write. The foreign 5 is therefore overwritten with the member's 0.
    ASSERT_EQ(vxtest::registry::SetDword(key, "ClientPort", 5), ERROR_SUCCESS);
    http.SetDword(8081, &http.m_dwServerPort, &http.m_bServerPortChanged);
    http.SetBool(FALSE, &http.m_bEnabled, &http.m_bEnabledChanged);
    http.Exchange(TRUE, FALSE, FALSE);
    EXPECT_EQ(Stored(kHttpKey, "ClientPort"), Dword(0));
    EXPECT_EQ(Stored(kHttpKey, "ServerPort"), Dword(8081));
    EXPECT_EQ(Stored(kHttpKey, "Enabled"), Dword(0));
    // The write pass takes the mark back, so a later pass leaves this value alone unless it is
    // changed again or was absent.
    EXPECT_FALSE(http.m_bServerPortChanged);

    // Reading again picks up what is there now.
    http.Exchange(FALSE, FALSE, FALSE);
    EXPECT_TRUE(http.m_bClientPortPresent);
    EXPECT_EQ(http.m_dwQF, 99u);
    RegCloseKey(key);
}

TEST_F(RegistrySettings, SettersMarkOnlyRealChanges) {
    CAppNamesSettings names;
    // Null counts as an empty text: over "" it is no change, over "a" it is one. The comparison
    // respects case, and "ab" to "a" shows that a common beginning is not enough.
    const struct {
        const char* before;
        const char* after;
        bool changed;
    } cases[] = {
        {"", nullptr, false}, {"", "", false},      {"a", "a", false},
        {"a", "A", true},     {"a", nullptr, true}, {"ab", "a", true},
    };
    for (auto setter : {&CRegistrySettings::SetString, &CRegistrySettings::SetWideString}) {
        for (const auto& c : cases) {
            names.m_strClientAppName = c.before;
            // The setters raise the flag but are not expected to lower it, so each case starts
            // with it down.
            BOOL changed = FALSE;
            (names.*setter)(c.after, &names.m_strClientAppName, &changed);
            EXPECT_EQ(changed, c.changed) << c.before << " -> " << (c.after ? c.after : "NULL");
            EXPECT_EQ(names.m_strClientAppName, c.after ? c.after : "");
        }
    }
    DWORD dw = 7;
    BOOL changed = FALSE;
    // Both number setters get the value already there. The flag is shared, so one wrong mark would
    // show.
    names.SetDword(7, &dw, &changed);
    names.SetBinary(7, &dw, &changed);
    EXPECT_FALSE(changed);
    names.SetBinary(8, &dw, &changed);
    EXPECT_TRUE(changed);
}

TEST_F(RegistrySettings, TheStringSlotReadsOnlyTerminatedText) {
    CAppNamesSettings names;
    HKEY key = OpenMachine("SOFTWARE\\Torlesk\\AppNames");
    // The result and the presence flag tell different things. Zero bytes succeed but count as
    // absent, whereas text without a NUL fails yet counts as present. In both cases the text comes
    // back empty.
    const struct {
        const char* what;
        DWORD type;
        std::string data;
        LONG result;
        const char* text;
        BOOL present;
    } cases[] = {
        {"text", REG_SZ, std::string("Vx\0", 3), ERROR_SUCCESS, "Vx", TRUE},
        {"0 bytes", REG_SZ, std::string(), ERROR_SUCCESS, "", FALSE},
        {"only the NUL", REG_SZ, std::string(1, '\0'), ERROR_SUCCESS, "", TRUE},
        {"no NUL", REG_SZ, "abc", ERROR_INVALID_DATA, "", TRUE},
        {"inner NUL", REG_SZ, std::string("a\0b\0", 4), ERROR_SUCCESS, "a", TRUE},
        {"not expanded", REG_EXPAND_SZ, std::string("%TEMP%\0", 7), ERROR_SUCCESS, "%TEMP%", TRUE},
        {"a number", REG_DWORD, std::string(4, '\1'), ERROR_INVALID_DATA, "", FALSE},
        {"missing", 0, std::string(), ERROR_FILE_NOT_FOUND, "", FALSE},
    };
    for (const auto& c : cases) {
        // Removes the previous case's value. The last case has type 0 and writes none, so it needs
        // the name to be missing.
        RegDeleteValueA(key, "Probe");
        if (c.type) {
            ASSERT_EQ(Set(key, "Probe", c.type, c.data), ERROR_SUCCESS);
        }
        CString text = "stale";
        // Starts with the opposite of the expected flag, and the text starts as "stale", so the
        // call has to set both itself.
        BOOL present = !c.present;
        EXPECT_EQ(names.ExchangeString("Probe", &text, &present, FALSE, FALSE, FALSE), c.result) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(present, c.present) << c.what;
    }
    RegCloseKey(key);
}

TEST_F(RegistrySettings, TheNumberSlotsWantTheirTypeAndSize) {
    CAppNamesSettings names;
    HKEY key = OpenMachine("SOFTWARE\\Torlesk\\AppNames");
    // A slot holds 4 bytes, and size is judged before type: the 5-byte text "8080" gives
    // ERROR_MORE_DATA, the 2-byte text "8" ERROR_INVALID_DATA. A number must be exactly 4 bytes
    // long, while a binary value may be shorter.
    const struct {
        const char* what;
        DWORD type;
        std::string data;
        bool binarySlot;
        LONG result;
        DWORD value;
    } cases[] = {
        {"dword", REG_DWORD, std::string("\x2a\0\0\0", 4), false, ERROR_SUCCESS, 42},
        {"dword as text", REG_SZ, std::string("8\0", 2), false, ERROR_INVALID_DATA, 0},
        {"long text", REG_SZ, std::string("8080\0", 5), false, ERROR_MORE_DATA, 0},
        {"8-byte dword", REG_DWORD, std::string(8, '\1'), false, ERROR_MORE_DATA, 0},
        {"2-byte dword", REG_DWORD, std::string("\1\1", 2), false, ERROR_INVALID_DATA, 0},
        {"binary in the dword slot", REG_BINARY, std::string(4, '\1'), false, ERROR_INVALID_DATA, 0},
        {"binary", REG_BINARY, std::string("\1\0\0\0", 4), true, ERROR_SUCCESS, 1},
        {"2-byte binary", REG_BINARY, std::string("\x34\x12", 2), true, ERROR_SUCCESS, 0x1234},
        {"5-byte binary", REG_BINARY, std::string(5, '\1'), true, ERROR_MORE_DATA, 0},
        {"dword in the binary slot", REG_DWORD, std::string(4, '\1'), true, ERROR_INVALID_DATA, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Set(key, "Probe", c.type, c.data), ERROR_SUCCESS);
        // A value no case expects. A failed read must turn it into 0, and the 2-byte binary 34 12
        // must give 0x1234 with the upper half cleared, not left over.
        DWORD value = 0xDEADBEEF;
        BOOL present = FALSE;
        const LONG result = c.binarySlot
                                ? names.ExchangeBinary("Probe", &value, &present, FALSE, FALSE, FALSE)
                                : names.ExchangeDword("Probe", &value, &present, FALSE, FALSE, FALSE);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        // Unlike the string slot, the number slots report a value as present exactly when the read
        // succeeded.
        EXPECT_EQ(present, c.result == ERROR_SUCCESS) << c.what;
    }
    RegCloseKey(key);
}

TEST_F(RegistrySettings, AWideTextIsStoredAsUtf16Binary) {
    {
        CWideRecord record;
        EXPECT_FALSE(record.m_bNamePresent);
        record.Exchange(TRUE, FALSE, FALSE);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Torlesk\\WideRecord", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(*Get(key, "Name"), std::make_pair(DWORD(REG_BINARY), std::string())); // empty: 0 bytes
    EXPECT_EQ(*Get(key, "Switch"), std::make_pair(DWORD(REG_BINARY), std::string(4, '\0')));

    // Any type is read as UTF-16, up to its first NUL.
    ASSERT_EQ(Set(key, "Name", REG_SZ, std::string("h\0\xe9\0!\0\0\0x\0", 10)), ERROR_SUCCESS);
    CWideRecord record;
    EXPECT_TRUE(record.m_bNamePresent);
    // The units h, U+00E9 and ! come before the NUL, so the x behind it is dropped. The member
    // holds UTF-8, in which U+00E9 takes the two bytes C3 A9.
    EXPECT_EQ(record.m_strName, "h\xc3\xa9!");

    // The second character, U+1F600, lies beyond 16 bits and becomes the surrogate pair D83D DE00.
    // Together with U+65E5 and the closing NUL that makes four units, or 8 bytes; an empty text,
    // in contrast, is stored without a NUL.
    record.SetWideString("\xe6\x97\xa5\xf0\x9f\x98\x80", &record.m_strName, &record.m_bNameChanged);
    record.Exchange(TRUE, FALSE, FALSE);
    EXPECT_EQ(*Get(key, "Name"),
              std::make_pair(DWORD(REG_BINARY), std::string("\xe5\x65\x3d\xd8\x00\xde\0\0", 8)));
    // Reading back must join the surrogate pair into one character again.
    record.Exchange(FALSE, FALSE, FALSE);
    EXPECT_EQ(record.m_strName, "\xe6\x97\xa5\xf0\x9f\x98\x80");
    RegCloseKey(key);
}

TEST_F(RegistrySettings, PassesOfDefaultsAndClearingTouchOnlyTheirMembers) {
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\ThinClient]\n\"QF\"=dword:00000032\n\"Server\"=\"s\"\n");
    CThinClientSettings thin;
    // Clearing empties the texts and leaves the numbers: QF stays 50, which is 0x32 from the seed.
    thin.Exchange(FALSE, FALSE, TRUE);
    EXPECT_EQ(thin.m_strServer, "");
    EXPECT_EQ(thin.m_dwQF, 50u);
    // The defaults pass sets the number to 0 in memory only. The presence flags still tell what
    // the last read found, so a write pass after it would not take these values for absent.
    thin.Exchange(FALSE, TRUE, FALSE);
    EXPECT_EQ(thin.m_dwQF, 0u);
    EXPECT_TRUE(thin.m_bQFPresent);
    EXPECT_TRUE(thin.m_bServerPresent);
}

// How long the credential object waits for its turn is read, never written:
// an absent value must not become a stored 0 (no wait at all).
TEST_F(RegistrySettings, TheTurnWaitIsReadWithItsDefaultAndNeverWritten) {
    const char* key = "SOFTWARE\\Torlesk\\Client\\RadiusAuth";
    struct Case {
        const char* seed;
        DWORD expected;
        BOOL present;
    } cases[] = {
        {"", 120000, FALSE},
        {"\"TurnWait\"=dword:000001f4\n", 500, TRUE},
        {"\"TurnWait\"=dword:00000000\n", 0, TRUE},
        {"\"TurnWait\"=\"500\"\n", 120000, FALSE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        // Without this the value of the case before would still be there, since the seed adds to
        // the key instead of replacing it.
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, key);
        Seed(std::string("[HKEY_LOCAL_MACHINE\\") + key + "]\n" + c.seed);
        // For the first case this is (0, ""), so the comparison after the write pass also proves
        // that no value was created. For the last it proves that the text was not turned into a
        // number.
        const auto before = Stored(key, "TurnWait");
        CRadiusAuthSettings radius;
        EXPECT_EQ(radius.m_dwTurnWait, c.expected);
        EXPECT_EQ(radius.m_bTurnWaitPresent, c.present);
        radius.Exchange(TRUE, FALSE, FALSE);
        EXPECT_EQ(Stored(key, "TurnWait"), before);
    }
}

TEST_F(RegistrySettings, DestroyingARecordWritesNothing) {
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\RadiusAuth]\n\"UserID\"=\"alice\"\n");
    const auto before = vxtest::registry::Take(HKEY_LOCAL_MACHINE);
    {
        CRadiusAuthSettings radius;
        // Two changes are pending when the block ends. Only an explicit write pass stores them, so
        // code that sets members and forgets it loses them silently.
        radius.SetString("bob", &radius.m_strUserID, &radius.m_bUserIDChanged);
        radius.SetDword(1, &radius.m_dwEnabled, &radius.m_bEnabledChanged);
    }
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE), before);
}

TEST_F(RegistrySettings, OnAReadOnlyMachineHiveRecordsReadAndWritesAreRefused) {
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\HTTPSettings]\n\"Server\"=\"accel\"\n"
         "\"ServerPort\"=dword:00001f90\n");
    // Seeding comes before the marker file, because the import itself has to write to the hive.
    const auto before = vxtest::registry::Take(HKEY_LOCAL_MACHINE);
    const auto marker = std::filesystem::path(vxtest::StateRoot()) / "machine" / "hive.readonly";
    std::ofstream(marker).put('\n');

    // The key exists, so the constructor succeeds and reads it even though writing is refused.
    CHTTPSettings http;
    EXPECT_EQ(http.m_strServer, "accel");
    EXPECT_EQ(http.m_dwServerPort, 8080u);
    http.SetString("elsewhere", &http.m_strServer, &http.m_bServerChanged);
    EXPECT_EQ(http.ExchangeString("Server", &http.m_strServer, &http.m_bServerPresent, TRUE, FALSE, FALSE),
              ERROR_ACCESS_DENIED);
    // Exchange returns nothing and takes the mark back even though the value was refused. The
    // change would then no longer be pending, which is why the test sets another text before it
    // calls Write.
    http.Exchange(TRUE, FALSE, FALSE);
    EXPECT_FALSE(http.m_bServerChanged);
    http.SetString("elsewhere again", &http.m_strServer, &http.m_bServerChanged);
    EXPECT_EQ(http.Write(), ERROR_ACCESS_DENIED); // a dropped write is told
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE), before);

    // A key that is missing cannot be created: the record cannot be built.
    EXPECT_THROW(CThinClientSettings(), int);
    // The same construction works once the marker is gone; removing it also frees the hive for the
    // tests that follow.
    std::filesystem::remove(marker);
    EXPECT_NO_THROW(CThinClientSettings());
}

// Another program's key gets only what the record changed: values it never
// had stay absent, and a value can be taken out again.
TEST_F(RegistrySettings, TheChangedOnlyModeWritesOnlyChangedValuesAndDeletesOnRequest) {
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Client\\HTTPSettings]\n\"Server\"=\"accel\"\n"
         "\"QF\"=dword:00000032\n");
    CHTTPSettings http;
    // From here on absence alone is no reason to write; a value needs its changed mark.
    http.WriteChangedOnly(TRUE);
    http.SetDword(8080, &http.m_dwClientPort, &http.m_bClientPortChanged);
    // The stored 0x32 is already 50, so this marks nothing.
    http.SetDword(50, &http.m_dwQF, &http.m_bQFChanged);
    EXPECT_EQ(http.Write(), ERROR_SUCCESS);
    // Values come in the order of their creation: the two seeded ones first, then ClientPort.
    // ServerPort and Enabled, which the default mode would have written as 0, are not there.
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE, kHttpKey).at(kHttpKey),
              (std::vector<vxtest::registry::Value>{{"Server", REG_SZ, std::string("accel\0", 6)},
                                                    {"QF", REG_DWORD, Dword(50).second},
                                                    {"ClientPort", REG_DWORD, Dword(8080).second}}));

    // The value goes from the registry at once, without a write pass. The member keeps its text,
    // which matters when the mode is switched back below.
    EXPECT_EQ(http.DeleteValue("Server", &http.m_bServerPresent), ERROR_SUCCESS);
    EXPECT_FALSE(http.m_bServerPresent);
    BOOL present = TRUE;
    // Deleting a value that is not there counts as success, and the flag is still corrected to
    // FALSE.
    EXPECT_EQ(http.DeleteValue("Missing", &present), ERROR_SUCCESS);
    EXPECT_FALSE(present);
    http.Exchange(TRUE, FALSE, FALSE); // the member is unchanged: nothing comes back
    EXPECT_EQ(Stored(kHttpKey, "Server"), std::make_pair(DWORD(0), std::string()));

    // In the default mode absent values are written again. Server is marked absent and its member
    // still holds "accel", so the deleted value returns.
    http.WriteChangedOnly(FALSE);
    http.Exchange(TRUE, FALSE, FALSE);
    EXPECT_EQ(Stored(kHttpKey, "Server"), std::make_pair(DWORD(REG_SZ), std::string("accel\0", 6)));
}

// A probe of another program's key only looks: a missing key stays missing.
class CProbeRecord : public CRegistrySettings {
public:
    // Unlike Open, this throws an int when the key is missing and creates nothing. It also reads
    // the values, through the Exchange below.
    explicit CProbeRecord(const char* pszKey) { OpenExisting(HKEY_LOCAL_MACHINE, pszKey); }
    ~CProbeRecord() override { Exchange(FALSE, FALSE, TRUE); }
    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override {
        const SPass pass = {bWrite, bSetDefault, bClear};
        ExchangeValue(pass, &CRegistrySettings::ExchangeString, "Version", m_strVersion, m_bVersionPresent,
                      m_bVersionChanged);
    }
    CString m_strVersion;
    BOOL m_bVersionPresent = FALSE;
    BOOL m_bVersionChanged = FALSE;
};

TEST_F(RegistrySettings, AnExistingKeyIsOpenedForReadingOnlyAndAMissingOneIsNotCreated) {
    // Besides the exception, the test checks the parent key: no part of the path may have been
    // created on the way.
    EXPECT_THROW(CProbeRecord("SOFTWARE\\Torlesk\\Browser"), int);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);

    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\Browser]\n\"Version\"=\"6.0.2800.1106\"\n");
    CProbeRecord probe("SOFTWARE\\Torlesk\\Browser");
    EXPECT_EQ(probe.m_strVersion, "6.0.2800.1106");
    // The setter works on the member alone and succeeds. The write is refused although the hive is
    // writable, because the record opened its key for reading only.
    probe.SetString("7", &probe.m_strVersion, &probe.m_bVersionChanged);
    EXPECT_EQ(
        probe.ExchangeString("Version", &probe.m_strVersion, &probe.m_bVersionPresent, TRUE, FALSE, FALSE),
        ERROR_ACCESS_DENIED);
}

} // namespace
