/*
 * Checks the proxy options of a connection, set and queried through InternetSetOptionA and
 * InternetQueryOptionA, against the registry that holds them. Set and Query build the option list
 * the calls take, with the flags first and the proxy server second. For the LAN the tests go both
 * ways: imported registry text is read as options, and options that were set are read as registry
 * values. The state is the current user's registry, so the fixture deletes its keys after each
 * test.
 */
#include <platform/com.h>
#include <platform/kernel.h>
#include <platform/reg_file.h>
#include <platform/registry.h>
#include <platform/wininet.h>

#include "tests/support/vxtest_registry_snapshot.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

constexpr const char* kInternetSettings =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Adds the header line the import format needs, so callers pass only keys and values. ASSERT_TRUE
// leaves only this function: after a failed import the failure is recorded but the calling test
// goes on.
void Seed(const std::string& text) {
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile("REGEDIT4\n" + text, error)) << error.line << ": " << error.message;
}

// An empty proxy means the query gave no text at all, which is different from an empty string. The
// defaulted comparison lets a test check both fields at once.
struct Options {
    DWORD flags;
    std::optional<std::string> proxy;
    bool operator==(const Options&) const = default;
};

// The flags and proxy server of a connection (nullptr: the LAN), or nothing
// when the query fails.
std::optional<Options> Query(const char* connection) {
    // dwOption says what each element asks for, and the call fills in its Value. The elements
    // start zeroed, so a proxy text that is not set reads as null below.
    INTERNET_PER_CONN_OPTIONA options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, const_cast<LPSTR>(connection), 2, 0, options};
    DWORD length = sizeof list;
    if (!InternetQueryOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &length))
        return std::nullopt;
    Options result{options[0].Value.dwValue, std::nullopt};
    // The text is a global memory block that now belongs to the caller, so it is copied first and
    // then freed. Its size has to be exact: "A:80" takes 5 bytes with the NUL. GlobalFree returns
    // null on success.
    if (LPSTR text = options[1].Value.pszValue) {
        result.proxy = text;
        EXPECT_EQ(GlobalSize(reinterpret_cast<HGLOBAL>(text)), result.proxy->size() + 1);
        EXPECT_EQ(GlobalFree(reinterpret_cast<HGLOBAL>(text)), nullptr);
    }
    return result;
}

// Sends the flags and the proxy server in one call. A null connection means the LAN, and a null
// proxy takes the stored server away.
BOOL Set(const char* connection, DWORD flags, const char* proxy) {
    INTERNET_PER_CONN_OPTIONA options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = flags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = const_cast<LPSTR>(proxy);
    INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, const_cast<LPSTR>(connection), 2, 0, options};
    return InternetSetOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list);
}

class InternetOptions : public testing::Test {
protected:
    // The keys go with everything below them. The results are not checked, as a test need not have
    // created both.
    void TearDown() override {
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\Microsoft");
        SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VxPlatform");
    }
};

// The LAN's proxy is the browser's own registry values: what a program
// writes there the options show, and the other way round.
TEST_F(InternetOptions, TheLanIsTheBrowsersOwnValues) {
    // A ProxyEnable number of 1 adds PROXY_TYPE_PROXY to PROXY_TYPE_DIRECT. The server is reported
    // even while it is switched off, so the setting is not lost to a reader. A value of the wrong
    // registry type counts as absent.
    const struct {
        const char* seed;
        Options expected;
    } cases[] = {
        {"", {PROXY_TYPE_DIRECT, std::nullopt}},
        {"\"ProxyServer\"=\"A:80\"\n\"ProxyEnable\"=dword:00000001\n",
         {PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, "A:80"}},
        {"\"ProxyServer\"=\"http=A:80;ftp=B:21\"\n\"ProxyEnable\"=dword:00000000\n",
         {PROXY_TYPE_DIRECT, "http=A:80;ftp=B:21"}},
        {"\"ProxyEnable\"=\"1\"\n", {PROXY_TYPE_DIRECT, std::nullopt}}, // not a number
        {"\"ProxyServer\"=dword:00000001\n", {PROXY_TYPE_DIRECT, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        // The section with the minus sign deletes the key and the next one creates it again, so a
        // row sees only its own values and nothing from the row before.
        Seed(std::string("[-") + kInternetSettings + "]\n[" + kInternetSettings + "]\n" + c.seed);
        EXPECT_EQ(Query(nullptr), c.expected);
    }

    ASSERT_TRUE(
        Set(nullptr, PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_DETECT, "http=localhost:8080"));
    EXPECT_EQ(Query(nullptr), (Options{PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY | PROXY_TYPE_AUTO_DETECT,
                                       "http=localhost:8080"}));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER,
                            "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    const DWORD one = 1;
    // The number is compared as its four raw bytes. It is 1, not the mask of three flags set
    // above: this value holds only whether the proxy is on.
    EXPECT_EQ(vxtest::registry::Get(key, "ProxyEnable"),
              std::make_pair(DWORD(REG_DWORD), std::string(reinterpret_cast<const char*>(&one), 4)));
    // Registry text is stored with its NUL, so the expected string needs an explicit length: 19
    // characters and 1 make 20.
    EXPECT_EQ(vxtest::registry::Get(key, "ProxyServer"),
              std::make_pair(DWORD(REG_SZ), std::string("http=localhost:8080\0", 20)));

    // Without a proxy server and the proxy flag the values say so too.
    ASSERT_TRUE(Set(nullptr, PROXY_TYPE_DIRECT, nullptr));
    EXPECT_EQ(Query(nullptr), (Options{PROXY_TYPE_DIRECT, std::nullopt}));
    // A null proxy removes the server value altogether, while ProxyEnable remains and turns to
    // zero.
    EXPECT_EQ(vxtest::registry::Get(key, "ProxyServer"), std::nullopt);
    EXPECT_EQ(vxtest::registry::Get(key, "ProxyEnable")->second, std::string(4, '\0'));
    RegCloseKey(key);
}

TEST_F(InternetOptions, EachDialUpEntryKeepsItsOwnOptions) {
    // An entry that was never set is no error: it reads as a direct connection without a proxy.
    EXPECT_EQ(Query("Office"), (Options{PROXY_TYPE_DIRECT, std::nullopt}));
    // PROXY_TYPE_DIRECT is left out on purpose of the comparison below: an entry's flags come back
    // just as they were given. The next entry's name goes beyond ASCII and has to work as a key
    // too.
    ASSERT_TRUE(Set("Office", PROXY_TYPE_PROXY, "office-proxy:3128"));
    ASSERT_TRUE(Set("Home \xe8\x87\xaa\xe5\xae\x85", PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL, nullptr));
    EXPECT_EQ(Query("Office"), (Options{PROXY_TYPE_PROXY, "office-proxy:3128"}));
    EXPECT_EQ(Query("OFFICE"),
              (Options{PROXY_TYPE_PROXY, "office-proxy:3128"})); // registry names ignore case
    EXPECT_EQ(Query("Home \xe8\x87\xaa\xe5\xae\x85"),
              (Options{PROXY_TYPE_DIRECT | PROXY_TYPE_AUTO_PROXY_URL, std::nullopt}));
    EXPECT_EQ(Query(nullptr), (Options{PROXY_TYPE_DIRECT, std::nullopt})); // the LAN is apart
}

TEST_F(InternetOptions, ABadRequestFailsWholeAndChangesNothing) {
    ASSERT_TRUE(Set("Office", PROXY_TYPE_PROXY, "office-proxy:3128"));
    // The snapshot covers the whole subtree and is compared at the end, so a write made before a
    // failure was noticed would show.
    const auto before = vxtest::registry::Take(HKEY_CURRENT_USER, "Software");

    INTERNET_PER_CONN_OPTIONA options[2] = {};
    // This option is valid and would set the flags to zero, so the refusal of the second one must
    // also keep the first from being stored.
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = 5; // an option not here
    INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, const_cast<LPSTR>("Office"), 2, 0, options};
    SetLastError(0);
    EXPECT_FALSE(InternetSetOptionA(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The index of the refused option counts from zero, so 1 is the second.
    EXPECT_EQ(list.dwOptionError, 1u);

    // Each row has one thing wrong, so the expected error can have no other cause. A backslash
    // separates registry keys, which is why it cannot be part of an entry's name.
    const struct {
        const char* what;
        HINTERNET handle;
        DWORD option;
        LPSTR connection;
        DWORD listSize;
        DWORD length;
        DWORD error;
    } cases[] = {
        {"a handle", reinterpret_cast<HINTERNET>(4), INTERNET_OPTION_PER_CONNECTION_OPTION, nullptr,
         sizeof list, sizeof list, ERROR_INTERNET_INCORRECT_HANDLE_TYPE},
        {"another option", nullptr, 38, nullptr, sizeof list, sizeof list, ERROR_INTERNET_INVALID_OPTION},
        {"a short buffer", nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, nullptr, sizeof list, 8,
         ERROR_INTERNET_BAD_OPTION_LENGTH},
        {"a wrong list size", nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, nullptr, 8, sizeof list,
         ERROR_INVALID_PARAMETER},
        {"a name with a backslash", nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION,
         const_cast<LPSTR>("Office\\..\\LAN"), sizeof list, sizeof list, ERROR_INVALID_PARAMETER},
        {"an empty name", nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, const_cast<LPSTR>(""), sizeof list,
         sizeof list, ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The unknown option from above is replaced by a known one, leaving the row's own mistake
        // as the only reason to fail.
        options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
        options[1].Value.pszValue = const_cast<LPSTR>("elsewhere:1");
        INTERNET_PER_CONN_OPTION_LISTA bad = {c.listSize, c.connection, 2, 0, options};
        SetLastError(0);
        EXPECT_FALSE(InternetSetOptionA(c.handle, c.option, &bad, c.length));
        EXPECT_EQ(GetLastError(), c.error);
        // The query gets the same mistake and must give the same error. It takes the length by
        // pointer, so it works on a copy.
        DWORD length = c.length;
        SetLastError(0);
        EXPECT_FALSE(InternetQueryOptionA(c.handle, c.option, &bad, &length));
        EXPECT_EQ(GetLastError(), c.error);
    }
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER, "Software"), before);
}

// The browser's proxy reconfiguration finds these calls in the internet
// library, as a program loads them at run time; the settings-changed notice
// needs no buffer.
TEST_F(InternetOptions, TheInternetLibraryGivesTheCalls) {
    HMODULE library = LoadLibraryA("WinInet.dll");
    ASSERT_NE(library, nullptr);
    auto set = reinterpret_cast<decltype(&InternetSetOptionA)>(GetProcAddress(library, "InternetSetOptionA"));
    auto query =
        reinterpret_cast<decltype(&InternetQueryOptionA)>(GetProcAddress(library, "InternetQueryOptionA"));
    // Equal addresses mean that a program loading the library at run time reaches the same
    // functions, and so the same settings, as one linked to them.
    ASSERT_EQ(set, &InternetSetOptionA);
    ASSERT_EQ(query, &InternetQueryOptionA);
    EXPECT_TRUE(set(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0));
    EXPECT_TRUE(set(nullptr, INTERNET_OPTION_REFRESH, nullptr, 0));
}

} // namespace
