/*
 * Checks the two tables that turn error numbers into symbolic names, one for HRESULTs and one for
 * plain Win32 codes. Both are spans of ErrorNameEntry, and FindErrorName searches the one it is
 * given, returning null for a number it does not hold. The first test pins what the tables may
 * cover, the second looks up sample values, hits and misses.
 */
#include "runtime/HResultNames.h"
#include "runtime/Win32ErrorNames.h"

#include <platform/errors.h>

#include <gtest/gtest.h>

#include <span>

TEST(ErrorNameTables, KeepToTheirRanges) {
    const auto win32 = Win32ErrorNames();
    EXPECT_STREQ(win32.front().pszName, "ERROR_SUCCESS");
    EXPECT_STREQ(win32.back().pszName, "ERROR_NO_BROWSER_SERVERS_FOUND");
    EXPECT_EQ(win32.back().dwValue, 6118u);
    // Windows Sockets numbers are the WinSock facility's business.
    for (DWORD code = 10000; code < 12000; ++code)
        EXPECT_EQ(FindErrorName(win32, code), nullptr) << code;

    // Of the Win32 HRESULTs only the four generic names.
    int win32HResults = 0;
    for (const ErrorNameEntry& e : HResultNames())
        win32HResults += HRESULT_FACILITY(e.dwValue) == FACILITY_WIN32;
    EXPECT_EQ(win32HResults, 4);
}

TEST(ErrorNameTables, FindsByValue) {
    // Zero is in both tables, as S_OK and as ERROR_SUCCESS, so the table passed decides the name.
    // 0x80070002 is Win32 code 2 wrapped in an HRESULT, which the HRESULT table leaves out.
    const struct {
        std::span<const ErrorNameEntry> table;
        DWORD dwValue;
        const char* name;
    } cases[] = {
        {HResultNames(), 0x00000000, "S_OK"},
        {HResultNames(), 0x00000001, "S_FALSE"},
        {HResultNames(), 0x80004002, "E_NOINTERFACE"},
        {HResultNames(), 0x800B0112, "CERT_E_UNTRUSTEDCA"},
        {HResultNames(), 0x80040201, nullptr},
        {HResultNames(), 0x80070002, nullptr},
        {Win32ErrorNames(), 0, "ERROR_SUCCESS"},
        {Win32ErrorNames(), 183, "ERROR_ALREADY_EXISTS"},
        {Win32ErrorNames(), 1753, "EPT_S_NOT_REGISTERED"},
        {Win32ErrorNames(), 1783, "RPC_X_BAD_STUB_DATA"},
        {Win32ErrorNames(), 1910, "OR_INVALID_OXID"},
        {Win32ErrorNames(), 35, nullptr},
        {Win32ErrorNames(), 6119, nullptr},
    };
    for (const auto& c : cases) {
        const char* found = FindErrorName(c.table, c.dwValue);
        if (c.name)
            EXPECT_STREQ(found, c.name) << std::hex << c.dwValue;
        else
            EXPECT_EQ(found, nullptr) << std::hex << c.dwValue;
    }
}
