/*
 * Tests the credential store on real files, and the parser and formatter beneath it on strings. A
 * store is closed at the end of its block before a test reads its file, and a second store then
 * shows what really came back from disk. The file is a count followed by records of texts, each
 * text after its length; count and lengths take three columns padded with spaces, so "  7members"
 * is one text of seven characters.
 */
#include "moniker/CredentialStore.h"
#include "moniker/SitepassFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Binary mode keeps the CR LF pairs as they are. A missing file and an empty one both give "".
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Lookup returns S_OK for an unknown key too and leaves the strings alone, so "-" after a lookup
// means nothing was found.
struct Credential {
    std::string user = "-";
    std::string password = "-";
};

Credential LookUp(const CCredentialStore& store, const std::string& key) {
    Credential found;
    EXPECT_EQ(store.Lookup(key, found.user, found.password), S_OK);
    return found;
}

} // namespace

TEST(CredentialStore, WithoutAFileStartsEmptyAndSavesTheCountAlone) {
    std::string path;
    {
        CCredentialStore store;
        path = store.GetPath();
        EXPECT_TRUE(std::filesystem::exists(path)) << "the first load makes the file";
        EXPECT_EQ(LookUp(store, "members").user, "-");
    }
    EXPECT_EQ(ReadBytes(path), "  0");
}

TEST(CredentialStore, KeepsTheLayoutWithThePasswordProtectedInAPrivateFile) {
    std::string path;
    {
        CCredentialStore store;
        path = store.GetPath();
        ASSERT_EQ(store.Set("members", "u", "pwd", TRUE), S_OK);
    }
    const std::string bytes = ReadBytes(path);
    ASSERT_EQ(bytes.rfind("  1  7members  1u", 0), 0u) << bytes;
    // The start checked above is 17 bytes; three columns for the password's length and the CR LF
    // make 22 before any password.
    ASSERT_GE(bytes.size(), 22u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_EQ(bytes.find("pwd"), std::string::npos) << "the password is not in the clear";
    std::vector<SSitepassRecord> records;
    ASSERT_TRUE(ParseSitepassFile(bytes, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].strPassword.rfind("{vxdp1}", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CCredentialStore again;
    const Credential found = LookUp(again, "members");
    EXPECT_EQ(found.user, "u");
    EXPECT_EQ(found.password, "pwd");
}

TEST(CredentialStore, ReadsOlderFilesInTheClearAndRewritesThemProtected) {
    std::string path;
    {
        // Opened just to learn the default path, and closed before the older file is written
        // there.
        CCredentialStore probe;
        path = probe.GetPath();
    }
    // A record with a fourth text, one without.
    std::ofstream(path, std::ios::binary)
        << "  2  7members  5alice  6s3cret  4note\r\n  5staff  3bob  2pw\r\n";
    {
        CCredentialStore store;
        EXPECT_EQ(LookUp(store, "members").password, "s3cret");
        EXPECT_EQ(LookUp(store, "staff").user, "bob");
        // Unticking the box forgets the realm.
        EXPECT_EQ(store.Set("staff", "", "", FALSE), S_OK);
    }
    const std::string bytes = ReadBytes(path);
    // Only "staff" was changed, yet the password of "members" is no longer readable: the whole
    // file is written anew.
    EXPECT_EQ(bytes.find("s3cret"), std::string::npos);
    EXPECT_EQ(bytes.find("staff"), std::string::npos);
    CCredentialStore again;
    EXPECT_EQ(LookUp(again, "members").password, "s3cret");
    EXPECT_EQ(LookUp(again, "staff").user, "-");
}

TEST(CredentialStore, RefusesTextsTheFileCannotHoldAndChangesNothing) {
    CCredentialStore store;
    ASSERT_EQ(store.Set("members", "alice", "old", TRUE), S_OK);
    // A length has three columns, so 999 is the longest text and 1000 is refused. The password is
    // measured in its protected form, which is longer than what was typed.
    const struct {
        const char* what;
        std::string key, user, password;
    } cases[] = {
        {"key of 1000", std::string(1000, 'k'), "alice", "pw"},
        {"user of 1000", "members", std::string(1000, 'u'), "pw"},
        // Protected, 800 characters no longer fit 999.
        {"password of 800", "members", "alice", std::string(800, 'p')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(store.Set(c.key, c.user, c.password, TRUE), E_INVALIDARG);
        // Looked up after each refusal, to show that the record under the same key kept its old
        // password.
        EXPECT_EQ(LookUp(store, "members").password, "old");
    }
    // Unlike 800, 700 characters still fit once protected.
    EXPECT_EQ(store.Set("members", "alice", std::string(700, 'p'), TRUE), S_OK);
    EXPECT_EQ(store.Save(), S_OK);
}

TEST(SitepassFile, ReadsNothingBeyondItsBytesAndKeepsTheRecordsBeforeAFault) {
    const std::string good = "  7members  5alice  2pw\r\n";
    // "whole" is the parser's result and "records" what it keeps even when that is false: a count
    // of 3 before one record fails but leaves that record. The row with a NUL passes its length of
    // 19 (3 for the count, 14 for three texts, 2 for CR LF), since a plain literal would end at
    // the NUL.
    const struct {
        const char* what;
        std::string bytes;
        bool whole;
        size_t records;
    } cases[] = {
        {"empty", "", true, 0},
        {"count only", "  0", true, 0},
        {"one record", "  1" + good, true, 1},
        {"count larger than the records", "  3" + good, false, 1},
        {"record cut in its text", "  2" + good + "  7memb", false, 1},
        {"length beyond the end", "  1  9members", false, 0},
        {"length not a number", "  1 x7members  5alice  2pw\r\n", false, 0},
        {"count not a number", "abc", false, 0},
        {"too short for a count", "  ", false, 0},
        {"only two fields", "  1  7members  5alice\r\n", false, 0},
        {"no CR LF", "  2  7members  5alice  2pw\n\n" + good, false, 0},
        {"bytes after the records", "  1" + good + "junk", false, 1},
        {"a NUL inside a text", std::string("  1  3a\0b  1u  1p\r\n", 19), true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SSitepassRecord> records;
        EXPECT_EQ(ParseSitepassFile(c.bytes, records), c.whole);
        EXPECT_EQ(records.size(), c.records);
    }
    std::vector<SSitepassRecord> records;
    ASSERT_TRUE(ParseSitepassFile("  1" + good, records));
    // Reading and writing back gives the same bytes, padding included.
    EXPECT_EQ(FormatSitepassFile(records), "  1" + good);
    records[0].strUser.assign(1000, 'x');
    // One text too long for its three columns makes the entire result empty.
    EXPECT_EQ(FormatSitepassFile(records), "") << "never written cut";
}
