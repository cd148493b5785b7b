/*
 * Takes the URL cache through a caller's steps: CreateUrlCacheEntryA reserves a file, the caller
 * writes the body, CommitUrlCacheEntryA makes it an entry, and the entry is then looked up or
 * deleted. Small helpers wrap these steps. The files and the SQLite index share one directory, and
 * several tests change one behind the other's back to see that nothing outside is touched. The
 * teardown clears registry settings and not the cached files, so the tests use URLs of their own.
 */
#include <platform/errors.h>
#include <platform/registry.h>
#include <platform/wininet.h>

#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns the path chosen by the cache. A failure is only recorded, so the test goes on with
// whatever path came back.
std::string Reserve(const char* url, const char* extension) {
    char file[MAX_PATH] = {};
    EXPECT_TRUE(CreateUrlCacheEntryA(url, 0, extension, file, 0)) << GetLastError();
    return file;
}

// The temporary stream closes at the end of the statement, so the body is in the file before a
// commit measures it.
void Write(const std::string& file, const std::string& body) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body;
}

std::string ReadAllText(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

BOOL Commit(const char* url, const std::string& file, const char* headers = "HTTP/1.1 200 OK\r\n\r\n",
            ULONGLONG expires = 0) {
    // A FILETIME holds the 64-bit time in two halves, the low one first: 0x01E0000012345678
    // becomes 0x12345678 and 0x01E00000.
    const FILETIME expiry{static_cast<DWORD>(expires), static_cast<DWORD>(expires >> 32)};
    const FILETIME modified{0x11111111, 0x01D00000};
    // The header length is given as 0, yet a lookup returns the full text and its length, so the
    // call has to measure the text up to its NUL.
    return CommitUrlCacheEntryA(url, file.c_str(), expiry, modified, NORMAL_CACHE_ENTRY,
                                reinterpret_cast<LPBYTE>(const_cast<char*>(headers)), 0, "html", nullptr);
}

// The entry after a size probe, as the callers ask for it.
std::vector<char> Lookup(const char* url, DWORD* error) {
    DWORD size = 0;
    SetLastError(0);
    // The probe is expected to fail for want of a buffer. Any other outcome ends the lookup with
    // an empty vector, which must not be passed to Info, so callers look at the error first.
    if (GetUrlCacheEntryInfoA(url, nullptr, &size) || GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        *error = GetLastError();
        return {};
    }
    std::vector<char> buffer(size);
    auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    // One byte less must fail and bring back the full size, which shows that the probe asked for
    // no more than it needs.
    DWORD shorter = size - 1;
    EXPECT_FALSE(GetUrlCacheEntryInfoA(url, info, &shorter)) << "one byte short";
    EXPECT_EQ(shorter, size);
    *error = GetUrlCacheEntryInfoA(url, info, &size) ? 0 : GetLastError();
    return buffer;
}

// The structure lies at the start of the buffer and its strings follow in the same block, so the
// reference and its pointers hold only as long as the vector does.
const INTERNET_CACHE_ENTRY_INFOA& Info(const std::vector<char>& buffer) {
    return *reinterpret_cast<const INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
}

class UrlCache : public testing::Test {
protected:
    // CacheLimit is stored below this key; left behind, one test's tiny limit would evict the
    // entries of the next.
    void TearDown() override { SHDeleteKeyA(HKEY_CURRENT_USER, "Software\\VxPlatform"); }
};

TEST_F(UrlCache, AReservedFileIsInvisibleUntilItsCommit) {
    const char* url = "http://origin.test/dir/page.html?x=1";
    const std::string file = Reserve(url, "html");
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(fs::path(file).extension(), ".html");
    // This second reservation is never written or committed, and it must not disturb the first.
    EXPECT_NE(Reserve(url, "html"), file) << "every reservation is a new file";

    DWORD error = 0;
    Lookup(url, &error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    Write(file, "<html>body</html>");
    // The halves differ, so a swap of high and low would show in the checks below.
    const ULONGLONG expires = 0x01E0000012345678ull;
    ASSERT_TRUE(Commit(url, file, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", expires));
    const std::vector<char> buffer = Lookup("http://origin.test/dir/page.html?x=1#fragment", &error);
    ASSERT_EQ(error, 0u) << "the fragment is not part of the key";
    const INTERNET_CACHE_ENTRY_INFOA& info = Info(buffer);
    EXPECT_EQ(info.dwStructSize, sizeof info);
    EXPECT_STREQ(info.lpszSourceUrlName, url);
    EXPECT_EQ(info.lpszLocalFileName, file);
    EXPECT_STREQ(info.lpHeaderInfo, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n");
    EXPECT_EQ(info.dwHeaderInfoSize, std::strlen(info.lpHeaderInfo));
    // No size was passed to the commit; the 17 bytes are counted from the file.
    EXPECT_EQ(info.dwSizeLow, 17u) << "the size is the file's";
    EXPECT_EQ(info.ExpireTime.dwHighDateTime, 0x01E00000u);
    EXPECT_EQ(info.ExpireTime.dwLowDateTime, 0x12345678u);
    EXPECT_EQ(info.LastModifiedTime.dwLowDateTime, 0x11111111u);
    EXPECT_EQ(info.CacheEntryType, static_cast<DWORD>(NORMAL_CACHE_ENTRY));
    EXPECT_STREQ(info.lpszFileExtension, "html");
}

TEST_F(UrlCache, ACommitReplacesTheEntryAndARewrittenFileCommitsAgain) {
    const char* url = "http://origin.test/a.gif";
    const std::string first = Reserve(url, "gif");
    Write(first, "first");
    ASSERT_TRUE(Commit(url, first));
    const std::string second = Reserve(url, "gif");
    Write(second, "second body");
    ASSERT_TRUE(Commit(url, second));
    EXPECT_FALSE(fs::exists(first)) << "the replaced entry's file goes";
    DWORD error = 0;
    auto buffer = Lookup(url, &error);
    ASSERT_EQ(error, 0u);
    EXPECT_EQ(Info(buffer).lpszLocalFileName, second);

    // The same file, rewritten in place and committed again, stays.
    Write(second, "decoded body, longer");
    // The old and the new entry name the same file here. Removing the replaced entry's file, as
    // above, would delete the new body.
    ASSERT_TRUE(Commit(url, second));
    EXPECT_TRUE(fs::exists(second));
    buffer = Lookup(url, &error);
    // The size is measured again: 20 bytes, where "second body" had 11.
    EXPECT_EQ(Info(buffer).dwSizeLow, 20u);

    ASSERT_TRUE(DeleteUrlCacheEntry(url));
    EXPECT_FALSE(fs::exists(second));
    SetLastError(0);
    EXPECT_FALSE(DeleteUrlCacheEntry(url));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(UrlCache, FilesOutsideTheCacheDirectoryAreRefused) {
    // Reserved only to learn the cache's directory; it also shows that a null extension is
    // accepted.
    const std::string reserved = Reserve("http://origin.test/x", nullptr);
    const fs::path directory = fs::path(reserved).parent_path();
    const fs::path outside = vxtest::NewStatePath("outside.html");
    Write(outside.string(), "not ours");
    // The link itself lies in the directory and only its target does not, so comparing the path's
    // text would not be enough to refuse it.
    fs::create_symlink(outside, directory / "link.html");
    // escape.html is never created here, yet its row expects an invalid parameter: the place is
    // judged before the file's existence. Only a path inside the directory gets as far as
    // ERROR_FILE_NOT_FOUND.
    const struct {
        const char* what;
        std::string file;
        DWORD error;
    } cases[] = {
        {"another directory", outside.string(), ERROR_INVALID_PARAMETER},
        {"a way out through ..", (directory / ".." / "escape.html").string(), ERROR_INVALID_PARAMETER},
        {"the index itself", (directory / "index.sqlite").string(), ERROR_INVALID_PARAMETER},
        {"a link out", (directory / "link.html").string(), ERROR_INVALID_PARAMETER},
        {"a missing file", (directory / "missing.html").string(), ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetLastError(0);
        EXPECT_FALSE(Commit("http://origin.test/x", c.file));
        EXPECT_EQ(GetLastError(), c.error);
    }
    DWORD error = 0;
    Lookup("http://origin.test/x", &error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(fs::exists(outside));

    // A server's file name with a path in it is cut to letters and digits.
    const std::string named = Reserve("http://origin.test/..%2F..%2Fetc/pa$$wd", "/../sh");
    // Slashes and dots come in through both the URL and the extension, and neither may move the
    // file to another directory.
    EXPECT_EQ(fs::path(named).parent_path(), directory);
}

TEST_F(UrlCache, AFileTheIndexNamesOutsideTheDirectoryIsNeverRemoved) {
    // The index is a file of the user's, which anything may have written.
    const char* url = "http://origin.test/tampered";
    const std::string file = Reserve(url, "txt");
    Write(file, "x");
    ASSERT_TRUE(Commit(url, file));
    const fs::path precious = vxtest::NewStatePath("precious.txt");
    Write(precious.string(), "keep me");
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((fs::path(file).parent_path() / "index.sqlite").c_str(), &db), SQLITE_OK);
        // There is no WHERE, so every row of the index now names the outside file.
        const std::string sql = "UPDATE entries SET file = '" + precious.string() + "'";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Closed before the lookup, so the test's own connection cannot hold the index while the
        // cache uses it.
        sqlite3_close(db);
    }
    DWORD error = 0;
    Lookup(url, &error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "not an entry of the cache";
    // Dropping a bad entry normally takes its file along; here the file is not the cache's and has
    // to stay.
    EXPECT_TRUE(fs::exists(precious));
    EXPECT_EQ(ReadAllText(precious), "keep me");
}

TEST_F(UrlCache, AnEntryWhoseFileIsGoneGoesToo) {
    const char* url = "http://origin.test/gone";
    const std::string file = Reserve(url, "txt");
    Write(file, "x");
    ASSERT_TRUE(Commit(url, file));
    // The cache is not told of this. The lookup below finds the file missing and drops the entry,
    // so the delete after it has nothing left to remove.
    fs::remove(file);
    DWORD error = 0;
    Lookup(url, &error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    SetLastError(0);
    EXPECT_FALSE(DeleteUrlCacheEntry(url)) << "the entry went with its file";
}

TEST_F(UrlCache, TheLeastRecentlyUsedEntriesGoAboveTheLimit) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\VxPlatform\\Internet", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Two files of 1000 bytes fit into 2 KB and a third makes 3000, so one has to go.
    const DWORD limitKb = 2;
    RegSetValueExA(key, "CacheLimit", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&limitKb), sizeof limitKb);
    RegCloseKey(key);

    const std::string kilobyte(1000, 'k');
    const char* urls[] = {"http://o.test/1", "http://o.test/2", "http://o.test/3"};
    for (const char* url : urls) {
        const std::string file = Reserve(url, "bin");
        Write(file, kilobyte);
        ASSERT_TRUE(Commit(url, file));
        // A lookup counts as a use. When the third file is committed the order of use is 2, 1, 3,
        // so the second goes; by age alone it would have been the first.
        if (url == urls[1]) {
            DWORD error = 0;
            Lookup(urls[0], &error); // the first is now used more recently than the second
        }
    }
    DWORD error = 0;
    Lookup(urls[1], &error);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the least recently used went";
    Lookup(urls[0], &error);
    EXPECT_EQ(error, 0u);
    Lookup(urls[2], &error);
    EXPECT_EQ(error, 0u);
}

TEST_F(UrlCache, AnotherProcessOfTheUserSeesTheEntry) {
    const char* url = "http://origin.test/shared";
    const std::string file = Reserve(url, "txt");
    Write(file, "shared");
    ASSERT_TRUE(Commit(url, file));
    vxtest::ChildProcess child({vxtest::BinDir() + "/wininet_test_helper", "cache-file", url});
    ASSERT_TRUE(child.Started());
    // The helper prints the local file it finds for the URL. The same path means that both
    // processes work on one index and one directory.
    EXPECT_EQ(child.ReadLine(), file);
    EXPECT_EQ(child.Finish(), 0);
}

} // namespace
