/*
 * Drives GetVersionExA through its configuration sources: the built-in default, the machine hive
 * and the VX_WINDOWS_VERSION variable. The tests go through the fixture's Query, which passes a
 * chosen structure size and hands back the whole structure, so that they can check both what was
 * written and what was left alone. Both sources outlive a single test within the process, so the
 * fixture clears them after each one, and the default test relies on finding neither set.
 */
#include <platform/process.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Each test sets its own configuration and leaves none behind.
class WindowsVersionTest : public testing::Test {
protected:
    // Runs even when an ASSERT ends the test body early, so a failed test does not leave its
    // version to the next one. The whole VxPlatform key goes, with the WindowsVersion key below
    // it.
    void TearDown() override {
        unsetenv("VX_WINDOWS_VERSION");
        SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VxPlatform");
    }

    // The 0xCC fill marks bytes the call did not write: an untouched WORD reads back as 0xCCCC.
    // The structure is always the extended one, so a size that claims less still has real memory
    // behind it.
    static OSVERSIONINFOEXA Query(DWORD size, BOOL& ok) {
        OSVERSIONINFOEXA info;
        std::memset(&info, 0xCC, sizeof(info));
        info.dwOSVersionInfoSize = size;
        ok = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info));
        return info;
    }
};

TEST_F(WindowsVersionTest, DefaultsToWindowsXpProfessionalServicePack2) {
    BOOL ok = FALSE;
    const auto info = Query(sizeof(OSVERSIONINFOEXA), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    EXPECT_EQ(info.dwMajorVersion, 5u);
    EXPECT_EQ(info.dwMinorVersion, 1u);
    EXPECT_EQ(info.dwBuildNumber, 2600u);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 2");
    EXPECT_EQ(info.wServicePackMajor, 2);
    EXPECT_EQ(info.wProductType, VER_NT_WORKSTATION);

    // The short form fills only its own 148 bytes.
    const auto shortForm = Query(sizeof(OSVERSIONINFOA), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(shortForm.dwBuildNumber, 2600u);
    EXPECT_EQ(shortForm.wServicePackMajor, 0xCCCC);
}

TEST_F(WindowsVersionTest, RefusesOtherSizes) {
    // One byte below the short form's 148, one above the extended form's 156, a value between the
    // two, and zero: only exact sizes are accepted.
    for (DWORD size : {0u, 147u, 152u, 157u}) {
        BOOL ok = TRUE;
        SetLastError(0);
        Query(size, ok);
        EXPECT_FALSE(ok) << size;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << size;
    }
}

TEST_F(WindowsVersionTest, TheEnvironmentConfiguresThe95FamilyWithoutTheExtendedForm) {
    setenv("VX_WINDOWS_VERSION",
           "PlatformId=1;MajorVersion=4;MinorVersion=10;BuildNumber=2222;CSDVersion= A ", 1);
    BOOL ok = TRUE;
    Query(sizeof(OSVERSIONINFOEXA), ok);
    EXPECT_FALSE(ok);
    const auto info = Query(sizeof(OSVERSIONINFOA), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_WINDOWS));
    // Major 4 gives 0x04, minor 10 gives 0x0A and build 2222 gives 0x08AE.
    EXPECT_EQ(info.dwBuildNumber, 0x040A08AEu); // version in the high word, as the 95 family has it
    EXPECT_STREQ(info.szCSDVersion, " A ");
}

TEST_F(WindowsVersionTest, TheMachineHiveConfiguresAndTheEnvironmentOverrides) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VxPlatform\\WindowsVersion", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD major = 4, minor = 0, build = 1381, sp = 6, type = VER_NT_SERVER;
    const char csd[] = "Service Pack 6";
    const std::pair<const char*, DWORD> numbers[] = {{"MajorVersion", major},
                                                     {"MinorVersion", minor},
                                                     {"BuildNumber", build},
                                                     {"ServicePackMajor", sp},
                                                     {"ProductType", type}};
    for (const auto& [name, value] : numbers)
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    // The size counts the terminator: 14 characters and the null make 15 bytes.
    RegSetValueExA(key, "CSDVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(csd), sizeof(csd));
    RegCloseKey(key);

    BOOL ok = FALSE;
    auto info = Query(sizeof(OSVERSIONINFOEXA), ok);
    ASSERT_TRUE(ok); // NT 4.0 with Service Pack 6 has the extended form
    EXPECT_EQ(info.dwMajorVersion, 4u);
    EXPECT_EQ(info.dwBuildNumber, 1381u);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 6");
    EXPECT_EQ(info.wProductType, VER_NT_SERVER);

    // Service pack 5 replaces the hive's 6, which takes NT 4.0 below the extended form's limit.
    // The item without an equals sign is skipped and the others still apply.
    setenv("VX_WINDOWS_VERSION", "ServicePackMajor=5;CSDVersion=Service Pack 5;bogus", 1);
    Query(sizeof(OSVERSIONINFOEXA), ok);
    EXPECT_FALSE(ok);
    info = Query(sizeof(OSVERSIONINFOA), ok);
    ASSERT_TRUE(ok);
    // The variable does not name the build, so the hive's value shows through.
    EXPECT_EQ(info.dwBuildNumber, 1381u);
    EXPECT_STREQ(info.szCSDVersion, "Service Pack 5");
}

} // namespace
