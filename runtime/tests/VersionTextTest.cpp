/*
 * Tests two texts made from system settings: a description of the operating system and a line
 * naming the software's provider. The version comes from an environment variable, and names and
 * editions partly from registry keys, so each test sets up both before it asks. Both builders keep
 * a good result and go on looking until they have one, which is why some tests use a new builder
 * for each case and others keep one throughout.
 */
#include "runtime/OSVersionText.h"
#include "runtime/ProviderText.h"

#include "tests/support/vxtest_registry_snapshot.h"

#include <platform/reg_file.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class VersionTextTest : public testing::Test {
protected:
    // Environment and registry outlive a single test, so they are cleared here, and this runs
    // after a failed assertion too. Otherwise a seeded name or edition would show up in the next
    // test's text.
    void TearDown() override {
        unsetenv("VX_WINDOWS_VERSION");
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE");
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SYSTEM");
    }

    // Imports registry text in the .reg format, adding the header line so that callers pass only
    // keys and values. Importing adds to what is there or overwrites it; nothing is removed.
    static void Seed(const std::string& text) {
        platform::RegFileError error;
        ASSERT_TRUE(platform::ImportRegFile("REGEDIT4\n" + text, error))
            << error.line << ": " << error.message;
    }

    // Uses a new builder for each call, because a builder that already has a text would return it
    // again whatever the version says now.
    static CString VersionText(const char* version) {
        setenv("VX_WINDOWS_VERSION", version, 1);
        COSVersionText builder;
        CString text;
        builder.GetText(text);
        return text;
    }
};

TEST_F(VersionTextTest, DescribesEachFamily) {
    // The key exists but has no "Version" value, so the 95 family has to take its name from the
    // version number.
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n@=\"\"\n");
    // On the NT line, product type 1 gives "Professional", 3 gives "Server" and 2 adds no edition;
    // 6.0 has no product name, so its text starts with the edition. An empty service pack still
    // leaves a space before "(Build". In the 95 family a blank service pack is dropped together
    // with that space, while " A " keeps its own blanks. Both 4.10 and 4.90 are named 98. Platform
    // 0 gives a name without version or build.
    const struct {
        const char* version;
        const char* text;
    } cases[] = {
        {"MajorVersion=5;MinorVersion=1;BuildNumber=2600;CSDVersion=Service Pack 1;ProductType=1",
         "Microsoft Windows XP Professional version 5.1 \r\nService Pack 1 (Build 2600)"},
        {"MajorVersion=5;MinorVersion=0;BuildNumber=2195;CSDVersion=Service Pack 4;ProductType=3",
         "Microsoft Windows 2000 Server version 5.0 \r\nService Pack 4 (Build 2195)"},
        {"MajorVersion=5;MinorVersion=0;BuildNumber=2195;CSDVersion=;ProductType=2",
         "Microsoft Windows 2000 version 5.0 \r\n (Build 2195)"},
        {"MajorVersion=6;MinorVersion=0;BuildNumber=6000;CSDVersion=;ProductType=1",
         "Professional version 6.0 \r\n (Build 6000)"},
        {"PlatformId=1;MajorVersion=4;MinorVersion=10;BuildNumber=2222;CSDVersion= A ",
         "Microsoft Windows 98 version 4.10 \r\n A  (Build 2222)"},
        {"PlatformId=1;MajorVersion=4;MinorVersion=0;BuildNumber=950;CSDVersion=   ",
         "Microsoft Windows 95 version 4.0 \r\n(Build 950)"},
        {"PlatformId=1;MajorVersion=4;MinorVersion=90;BuildNumber=3000;CSDVersion=",
         "Microsoft Windows 98 version 4.90 \r\n(Build 3000)"},
        {"PlatformId=0;MajorVersion=3;MinorVersion=11", "Microsoft Win32s "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionText(c.version), c.text) << c.version;
}

TEST_F(VersionTextTest, The95FamilyTakesItsNameFromTheRegistry) {
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion]\n\"Version\"=\"Windows "
         "Millennium\"\n");
    // By number alone 4.90 would be called "Microsoft Windows 98", as in the test above; the
    // registry's name replaces that whole phrase. The single blank as service pack is dropped.
    EXPECT_EQ(VersionText("PlatformId=1;MajorVersion=4;MinorVersion=90;BuildNumber=3000;CSDVersion= "),
              "Windows Millennium version 4.90 \r\n(Build 3000)");
}

TEST_F(VersionTextTest, OlderNtTakesItsEditionFromTheRegistry) {
    const char* nt4 =
        "MajorVersion=4;MinorVersion=0;BuildNumber=1381;CSDVersion=Service Pack 5;ServicePackMajor=5";
    // The edition comes from ProductType, and "winnt" in lower case is recognised. "LanmanNT" adds
    // no edition, and the text goes straight on to the version.
    const struct {
        const char* productType;
        const char* text;
    } cases[] = {
        {"ServerNT", "Microsoft Windows NT Server version 4.0 \r\nService Pack 5 (Build 1381)"},
        {"winnt", "Microsoft Windows NT Workstation version 4.0 \r\nService Pack 5 (Build 1381)"},
        {"LanmanNT", "Microsoft Windows NT version 4.0 \r\nService Pack 5 (Build 1381)"},
    };
    for (const auto& c : cases) {
        // Each round overwrites the value left by the one before, since TearDown runs only after
        // the whole test.
        Seed(std::string("[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions]\n"
                         "\"ProductType\"=\"") +
             c.productType + "\"\n");
        EXPECT_EQ(VersionText(nt4), c.text) << c.productType;
    }
}

TEST_F(VersionTextTest, TheTextIsBuiltOnceAndRetriedWhileEmpty) {
    // An unknown platform gives an empty text, which also replaces what the caller's string held
    // before.
    setenv("VX_WINDOWS_VERSION", "PlatformId=9", 1);
    COSVersionText builder;
    CString text = "stale";
    builder.GetText(text);
    EXPECT_EQ(text, "");
    // Names only the service pack; the expected 5.1 and build 2600 are what the platform reports
    // for the fields left out.
    setenv("VX_WINDOWS_VERSION", "CSDVersion=Service Pack 2", 1);
    builder.GetText(text);
    EXPECT_EQ(text, "Microsoft Windows XP Professional version 5.1 \r\nService Pack 2 (Build 2600)");
    // The builder now has a text, so this change to version 4 must not show.
    setenv("VX_WINDOWS_VERSION", "MajorVersion=4", 1);
    builder.GetText(text);
    EXPECT_EQ(text, "Microsoft Windows XP Professional version 5.1 \r\nService Pack 2 (Build 2600)");
}

TEST_F(VersionTextTest, TheProviderIsLookedForUntilFound) {
    // One object for the whole test, because what it remembers between calls is being tested.
    CProviderText provider;
    CString text;
    provider.GetProvidedByText(text);
    EXPECT_EQ(text, "This Software is provided by Velorix Technologies");

    // Unusable values leave the built-in name and are looked at again.
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\AppNames]\n\"ClientProviderName\"=dword:00000001\n");
    // A number isn't a name, so the built-in one stays.
    provider.GetProvidedByText(text);
    EXPECT_EQ(text, "This Software is provided by Velorix Technologies");
    // Has the right type, but 256 characters are too many for a name.
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\AppNames]\n\"ClientProviderName\"=\"" +
         std::string(256, 'x') + "\"\n");
    provider.GetProvidedByText(text);
    EXPECT_EQ(text, "This Software is provided by Velorix Technologies");

    // hex(2) is the .reg notation for REG_EXPAND_SZ, and the bytes 4e 65 74 00 spell "Net" with
    // its terminating zero. This type is accepted as well as plain text.
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\AppNames]\n\"ClientProviderName\"=hex(2):4e,65,74,00\n");
    provider.GetProvidedByText(text);
    EXPECT_EQ(text, "This Software is provided by Net");
    // A usable name in itself, but one has already been found, so the registry isn't consulted for
    // a new one.
    Seed("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\AppNames]\n\"ClientProviderName\"=\"Other\"\n");
    provider.GetProvidedByText(text);
    EXPECT_EQ(text, "This Software is provided by Net");
}

} // namespace
