// How deep keys nest: the limit on new keys, and trees deeper than that in a
// hive written before there was one.

#include "registry/tests/empty_hives.h"
#include "tests/support/vxtest_registry_snapshot.h"

#include "core/state_root.h"
#include "registry/hive.h"

#include <platform/reg_file.h>
#include <platform/registry.h>

#include <gtest/gtest.h>
#include <pthread.h>
#include <sqlite3.h>

#include <string>

namespace {

// "k\k\...\k" with n components.
std::string Chain(size_t n) {
    std::string path = "k";
    for (size_t i = 1; i < n; ++i)
        path += "\\k";
    return path;
}

LSTATUS Create(HKEY parent, const std::string& path, HKEY& key) {
    return RegCreateKeyExA(parent, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
}

DWORD SubKeyCount(HKEY key) {
    DWORD count = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    return count;
}

// The registry counts levels from the root of its whole namespace, where the
// predefined keys lie at \REGISTRY\MACHINE, \REGISTRY\USER\<user> and
// \REGISTRY\MACHINE\SOFTWARE\Classes; 512 levels is the most.
TEST(KeyDepth, KeysNestAtMost512LevelsFromTheRegistrysRoot) {
    const struct {
        HKEY root;
        const char* name;
        size_t most;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", 510},
        {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", 509},
        {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", 508},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HKEY deepest = nullptr, tooDeep = nullptr, nearly = nullptr;
        ASSERT_EQ(Create(c.root, Chain(c.most), deepest), ERROR_SUCCESS);
        EXPECT_EQ(Create(c.root, Chain(c.most + 1), tooDeep), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(RegOpenKeyExA(c.root, Chain(c.most + 1).c_str(), 0, KEY_READ, &tooDeep),
                  ERROR_INVALID_PARAMETER);
        EXPECT_EQ(Create(deepest, "x", tooDeep), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(SubKeyCount(deepest), 0u);

        // Relative to a handle, the levels above it count too.
        ASSERT_EQ(Create(c.root, Chain(c.most - 2), nearly), ERROR_SUCCESS);
        HKEY created = nullptr;
        ASSERT_EQ(Create(nearly, "x\\y", created), ERROR_SUCCESS);
        RegCloseKey(created);
        EXPECT_EQ(Create(nearly, "a\\b\\c", tooDeep), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(SubKeyCount(nearly), 2u); // k and x, no a
        EXPECT_EQ(vxtest::registry::Take(c.root, "k").size(), c.most + 2);

        // Import gives the same limit, naming the line.
        const std::string key = std::string("[") + c.name + "\\" + Chain(c.most);
        platform::RegFileError error;
        EXPECT_TRUE(platform::ImportRegFile("REGEDIT4\n\n" + key + "]\n\"v\"=dword:1\n", error))
            << error.message;
        EXPECT_FALSE(platform::ImportRegFile("REGEDIT4\n\n" + key + "]\n" + key + "\\k]\n", error));
        EXPECT_EQ(error.line, 4);
        EXPECT_NE(error.message.find("512 levels"), std::string::npos) << error.message;
        EXPECT_EQ(SubKeyCount(deepest), 0u);
        EXPECT_TRUE(vxtest::registry::Get(deepest, "v"));

        EXPECT_EQ(RegDeleteKeyA(c.root, Chain(c.most).c_str()), ERROR_SUCCESS);
        EXPECT_EQ(SHDeleteKeyA(c.root, "k"), ERROR_SUCCESS);
        HKEY gone = nullptr;
        EXPECT_EQ(RegOpenKeyExA(c.root, "k", 0, KEY_READ, &gone), ERROR_FILE_NOT_FOUND);
        for (HKEY handle : {deepest, nearly})
            RegCloseKey(handle);
    }
}

// A chain of keys written straight into the machine hive's file, as a hive
// from before the depth limit may hold it.
class DeepLegacyTree : public registrytest::EmptyHives {
protected:
    static constexpr int kLevels = 3000;

    void SetUp() override {
        EmptyHives::SetUp();
        ASSERT_EQ(Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Legacy", m_top), ERROR_SUCCESS);
        const auto file = platform::MachineDir() / platform::Hive::kFileName;
        ASSERT_EQ(sqlite3_open(file.c_str(), &m_db), SQLITE_OK);
        sqlite3_busy_timeout(m_db, 30000);
        m_keysBefore = Count("keys");
    }

    void TearDown() override {
        RegCloseKey(m_top);
        sqlite3_close(m_db);
    }

    int64_t Count(const char* table) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        const int64_t count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return count;
    }

    void Exec(const char* sql) {
        ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    }

    // kLevels keys named k below SOFTWARE\Legacy, with a value in the deepest.
    void GrowChain() {
        Exec("BEGIN IMMEDIATE");
        Exec("CREATE TEMP TABLE IF NOT EXISTS last(id INTEGER)");
        Exec("DELETE FROM last");
        Exec("INSERT INTO last SELECT id FROM keys WHERE fold = 'LEGACY'");
        for (int level = 0; level < kLevels; ++level) {
            Exec("INSERT INTO keys(parent, name, fold, written) SELECT id, 'k', 'K', 0 FROM last");
            Exec("UPDATE last SET id = last_insert_rowid()");
        }
        Exec("INSERT INTO vals(key, seq, name, fold, type, data) SELECT id, 1, 'v', 'V', 4, x'01000000' FROM "
             "last");
        Exec("COMMIT");
        ASSERT_EQ(Count("keys"), m_keysBefore + kLevels);
    }

    HKEY m_top = nullptr;
    sqlite3* m_db = nullptr;
    int64_t m_keysBefore = 0;
};

TEST_F(DeepLegacyTree, IsEmptiedAndDeleted) {
    GrowChain();
    EXPECT_EQ(RegDeleteTreeA(m_top, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(Count("keys"), m_keysBefore);
    EXPECT_EQ(Count("vals"), 0);

    GrowChain();
    EXPECT_EQ(SHDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Legacy"), ERROR_SUCCESS);
    EXPECT_EQ(Count("keys"), m_keysBefore - 1);
    EXPECT_EQ(Count("vals"), 0);
}

// The export walks the tree without recursing per level: it runs on a stack
// far smaller than one frame per level would need.
TEST_F(DeepLegacyTree, IsExportedOnASmallStack) {
    GrowChain();
    struct Export {
        std::string text;
        DWORD result = ERROR_GEN_FAILURE;
        static void* Run(void* self) {
            auto& e = *static_cast<Export*>(self);
            e.result = platform::FormatRegKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Legacy", true, e.text);
            return nullptr;
        }
    } exported;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &Export::Run, &exported), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);

    ASSERT_EQ(exported.result, ERROR_SUCCESS);
    size_t sections = 0;
    for (size_t at = 0; (at = exported.text.find("\n[", at)) != std::string::npos; ++at)
        ++sections;
    EXPECT_EQ(sections + 1, static_cast<size_t>(kLevels + 1));
    const std::string deepest = "\\" + Chain(kLevels) + "]\n\"v\"=dword:00000001\n\n";
    EXPECT_EQ(exported.text.substr(exported.text.size() - deepest.size()), deepest);
}

} // namespace
