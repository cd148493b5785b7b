/*
 * Checks how CCacheManager judges, reads, rewrites and names cached files. CommitEntry stores an
 * entry through a manager of its own, which is gone before a test opens another, so what the test
 * reads has gone through the cache and not through leftover members. Those entries share kUrl, and
 * a later commit takes the place of an earlier one. The tests of file extensions first put their
 * types into the registry's MIME database with SeedMimeType.
 */
#include "moniker/CacheManager.h"

#include "tests/support/vxtest.h"

#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const char16_t kUrl[] = u"http://www.example.test/pics/photo.jpeg?size=2";

// Joins the two 32-bit halves into one count of 100-nanosecond ticks. The high half is widened
// before the shift, since a 32-bit value cannot be shifted by 32.
ULONGLONG Now() {
    FILETIME ft{};
    GetSystemTimeAsFileTime(&ft);
    return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The reverse of Now: the first cast keeps the low 32 bits. 0x100000002 becomes low half 2 and
// high half 1.
FILETIME Time(ULONGLONG ticks) {
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Commits an entry for the URL holding body, expiring at expires.
void CommitEntry(const std::string& body, FILETIME expires) {
    CCacheManager manager;
    ASSERT_EQ(manager.CreateCacheEntry(kUrl, u"image/jpeg"), S_OK);
    DWORD cb = 0;
    ASSERT_EQ(manager.WriteCacheEntry(body.data(), static_cast<DWORD>(body.size()), &cb), S_OK);
    INTERNET_CACHE_ENTRY_INFO* pInfo = nullptr;
    ASSERT_EQ(manager.GetCacheEntryInfo(&pInfo), S_OK);
    // The pointer leads to the manager's own entry, so the expiry set here is what the commit
    // stores; it has to be set before that call.
    pInfo->ExpireTime = expires;
    ASSERT_EQ(manager.CommitCacheEntry(), 0);
}

// Reads on from the current file position. The contents must be shorter than the 64-byte buffer,
// because the expected S_FALSE marks a read that reached the end: "jpeg bytes" gives cb 10 and a
// string cut to 10.
std::string ReadAll(CCacheManager& manager) {
    std::string bytes(64, '\0');
    DWORD cb = 0;
    EXPECT_EQ(manager.ReadCacheFile(bytes.data(), static_cast<DWORD>(bytes.size()), &cb), S_FALSE);
    bytes.resize(cb);
    return bytes;
}

void SeedMimeType(const std::string& type, const char* extension) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ("MIME\\Database\\Content Type\\" + type).c_str(), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // The length counts the closing NUL, as a REG_SZ value should.
    ASSERT_EQ(RegSetValueExA(hKey, "Extension", 0, REG_SZ, reinterpret_cast<const BYTE*>(extension),
                             static_cast<DWORD>(std::strlen(extension) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

} // namespace

TEST(CacheManager, TellsAFreshCopyFromAnExpiredOneWhateverTheHalvesOfTheTimes) {
    // Needs a cache that does not hold kUrl yet.
    EXPECT_EQ(CCacheManager().CheckCacheEntry(kUrl), CACHE_ENTRY_MISSING);
    const ULONGLONG now = Now();
    // An hour is 3,600 seconds of 10,000,000 ticks, hence 36,000,000,000. In the two middle rows
    // the low half points the other way from the high half, so comparing the halves separately
    // would misjudge them. One step of the high half is about 430 seconds.
    const struct {
        const char* what;
        FILETIME expires;
        int result;
    } cases[] = {
        {"an hour ahead", Time(now + 36'000'000'000ULL), CACHE_ENTRY_PRESENT | CACHE_ENTRY_FRESH},
        // Low half 0, high half ahead: still ahead.
        {"ahead, low half 0", FILETIME{0, static_cast<DWORD>((now >> 32) + 1)},
         CACHE_ENTRY_PRESENT | CACHE_ENTRY_FRESH},
        // Low half at its largest, high half behind: still past.
        {"past, low half large", FILETIME{0xFFFFFFFF, static_cast<DWORD>((now >> 32) - 1)},
         CACHE_ENTRY_PRESENT | CACHE_ENTRY_EXPIRED},
        {"no expiry", FILETIME{0, 0}, CACHE_ENTRY_PRESENT | CACHE_ENTRY_EXPIRED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommitEntry("jpeg bytes", c.expires);
        CCacheManager manager;
        EXPECT_EQ(manager.CheckCacheEntry(kUrl), c.result);
        EXPECT_EQ(manager.GetLastCheckResult(), c.result);
        EXPECT_EQ(ReadAll(manager), "jpeg bytes");
        // Starts at 7 so that the 0 below must have been written by the read.
        DWORD cb = 7;
        char c1 = 0;
        EXPECT_EQ(manager.ReadCacheFile(&c1, 1, &cb), S_FALSE) << "at the end";
        EXPECT_EQ(cb, 0u);
    }
}

TEST(CacheManager, TheFirstWriteAfterACheckReplacesTheFileAndLaterOnesAppend) {
    CommitEntry("old contents", Time(Now() + 36'000'000'000ULL));
    CCacheManager manager;
    ASSERT_EQ(manager.CheckCacheEntry(kUrl) & CACHE_ENTRY_PRESENT, CACHE_ENTRY_PRESENT);
    DWORD cb = 0;
    // Without the replacement, "newer" over "old contents" would read back as "newerontents".
    ASSERT_EQ(manager.WriteCacheEntry("new", 3, &cb), S_OK);
    ASSERT_EQ(manager.WriteCacheEntry("er", 2, &cb), S_OK);
    // Reads and writes share the handle's position, which is now 5, so it must go back to the
    // start before reading.
    ASSERT_EQ(SetFilePointer(manager.GetFileHandle(), 0, nullptr, FILE_BEGIN), 0u);
    EXPECT_EQ(ReadAll(manager), "newer");
    manager.CloseCacheFile();
    EXPECT_EQ(manager.WriteCacheEntry("x", 1, &cb), E_FAIL) << "no open file";
}

TEST(CacheManager, AnEntryWhoseFileIsEmptyIsAFailureAndLeavesTheCache) {
    CommitEntry("", Time(Now() + 36'000'000'000ULL));
    CCacheManager manager;
    EXPECT_EQ(manager.CheckCacheEntry(kUrl), CACHE_ENTRY_FAILED);
    INTERNET_CACHE_ENTRY_INFO* pInfo = nullptr;
    // The failed check also drops the entry from this manager; the next line asks a new manager,
    // to show that the cache itself has lost it.
    EXPECT_EQ(manager.GetCacheEntryInfo(&pInfo), S_FALSE);
    EXPECT_EQ(CCacheManager().CheckCacheEntry(kUrl), CACHE_ENTRY_MISSING);
}

TEST(CacheManager, ChoosesAnExtensionThatCanOnlyNameAFile) {
    SeedMimeType("text/html", ".htm");
    SeedMimeType("text/plain", "txt");
    SeedMimeType("application/x-evil", "../../x");
    CCacheManager manager;
    // The type decides first, without its parameters: text/plain gives "txt" although the URL ends
    // in .html. For image/x-unknown and application/octet-stream the URL decides, by the last dot
    // of its last path segment and without the query, cut to three characters: photo.jpeg gives
    // "jpe". A dot in a directory name does not count.
    const struct {
        const char* type;
        const char* url;
        const char* extension;
    } cases[] = {
        {"text/html; charset=utf-8", "http://h.test/", "htm"},
        {"text/plain", "http://h.test/a.html", "txt"},
        {"image/vjpg", "http://h.test/a.gif", "bmp"},
        {"application/x-rtf", "http://h.test/", "rtf"},
        {"application/richtext", "http://h.test/", "rtf"},
        {"application/vnd.ms-powerpoint", "http://h.test/", "ppt"},
        {"application/zip", "http://h.test/", "zip"},
        {"application/octet-stream", "http://h.test/dl/archive.tar.gz?v=1", "gz"},
        {"image/x-unknown", "http://h.test/pics/photo.jpeg?x=a.b", "jpe"},
        {"image/x-unknown", "http://h.test/pics/photo", ""},
        {"image/x-unknown", "http://h.test/pics.d/photo", ""},
        // Nothing that could leave the cache directory or name another file.
        {"application/x-evil", "http://h.test/", ""},
        {"image/x-unknown", "http://h.test/a.%2F%2E", ""},
        {"image/x-unknown", "http://h.test/a.b/", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.url);
        EXPECT_EQ(manager.GetExtensionFromMimeType(c.type, c.url), c.extension);
    }
}

TEST(CacheManager, ReadsTheMimeDatabaseOfAReadOnlyMachine) {
    // Seeded first, while the database can still be written.
    SeedMimeType("text/x-made-up", ".mup");
    // The machine's hive is read-only to this user: the database is still read.
    std::ofstream(std::filesystem::path(vxtest::StateRoot()) / "machine" / "hive.readonly").put('\n');
    CCacheManager manager;
    // The URL has no extension, so "mup" can only come from the database.
    EXPECT_EQ(manager.GetExtensionFromMimeType("text/x-made-up", "http://h.test/"), "mup");
}

TEST(CacheManager, RefusesAFileNameLongerThanAPath) {
    CCacheManager manager;
    std::vector<BYTE> block(sizeof(INTERNET_CACHE_ENTRY_INFO));
    auto* pInfo = reinterpret_cast<INTERNET_CACHE_ENTRY_INFO*>(block.data());
    // MAX_PATH is 260, so the name has 270 characters. The entry points into this string, which
    // lives until the test ends.
    std::string longName(MAX_PATH + 10, 'n');
    pInfo->lpszLocalFileName = longName.data();
    ASSERT_EQ(manager.SetCacheEntryInfo(pInfo, static_cast<DWORD>(block.size())), S_OK);
    // Setting the entry accepted the long name; the length is refused here, when the file is
    // announced.
    EXPECT_FALSE(manager.NotifyNewCacheFile());
    // Eight bytes cannot hold the structure, so the size is refused.
    EXPECT_EQ(manager.SetCacheEntryInfo(pInfo, 8), E_INVALIDARG);
}
