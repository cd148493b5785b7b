/*
 * Tests the REGEDIT4 text format in both directions. Awkward values are exported, wiped and
 * imported again, then compared as hive snapshots and as text; other tests fix the exact output,
 * the accepted syntax and the errors. Each test starts from empty hives, which matters because
 * several compare the whole machine hive before and after.
 */
#include "registry/tests/empty_hives.h"
#include "tests/support/vxtest_registry_snapshot.h"

#include <platform/reg_file.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <string>

using vxtest::registry::Get;
using vxtest::registry::Set;
using namespace std::string_literals;

namespace {

using RegFile = registrytest::EmptyHives;

// FormatRegKey appends to the text, so the header and a blank line are put there first. They take
// ten characters, which callers strip with substr(10) when joining a second export to the first.
std::string Export(const char* key) {
    std::string text = std::string(platform::kRegFileHeader) + "\n\n";
    EXPECT_EQ(platform::FormatRegKey(key, true, text), ERROR_SUCCESS) << key;
    return text;
}

bool Import(const std::string& text, platform::RegFileError& error) {
    return platform::ImportRegFile(text, error);
}

// The ASSERT ends only this helper, so a test carries on after a failed import and its later
// checks fail as well.
void Import(const std::string& text) {
    platform::RegFileError error;
    ASSERT_TRUE(Import(text, error)) << "line " << error.line << ": " << error.message;
}

// The caller closes the returned key, which is null if the creation failed.
HKEY Create(HKEY root, const char* path) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    return key;
}

// Values that a text file has trouble carrying, in both hives.
void SeedAwkwardValues() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        // The quotes and the brackets in the key name must not be taken for the end of the section
        // line.
        HKEY key = Create(root, "SOFTWARE\\Torlesk\\Client\\Awkward \"quoted\" [key]");
        // Lengths are given wherever the data holds a zero byte, as a plain literal would stop at
        // the first one. Text is stored with, without and with only its terminator, and each form
        // must come back as it was. The dword bytes 90 1f 00 00 are 8080 in little-endian order,
        // while the one-byte dword must stay one byte long.
        const struct {
            const char* name;
            DWORD type;
            std::string data;
        } values[] = {
            {"", REG_SZ, std::string("default\0", 8)},
            {"back\\slash \"quote\"", REG_SZ, std::string("C:\\dir\\ \"q\"\0", 13)},
            {"empty text", REG_SZ, std::string()},
            {"only nul", REG_SZ, std::string(1, '\0')},
            {"no nul", REG_SZ, "abc"},
            {"inner nul", REG_SZ, std::string("a\0b\0", 4)},
            {"line break", REG_SZ, std::string("a\r\nb\0", 5)},
            {"utf8", REG_SZ, std::string("\xe6\x97\xa5\xe6\x9c\xac\0", 7)},
            {"expand", REG_EXPAND_SZ, std::string("%TEMP%\0", 7)},
            {"dword", REG_DWORD, std::string("\x90\x1f\0\0", 4)},
            {"short dword", REG_DWORD, std::string("\x01", 1)},
            {"binary", REG_BINARY, std::string(200, '\xab')},
            {"empty binary", REG_BINARY, std::string()},
            {"multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
            {"none", REG_NONE, std::string("\x01\x02", 2)},
            {"odd type", 0x12345678, "zz"},
            {"=;[x]", REG_SZ, std::string("=\0", 2)},
        };
        for (const auto& v : values)
            ASSERT_EQ(Set(key, v.name, v.type, v.data), ERROR_SUCCESS) << v.name;
        RegCloseKey(key);
        // Keys without values, which survive only if the export writes a section for the key
        // itself. B exists only as the parent of c.
        RegCloseKey(Create(root, "SOFTWARE\\Torlesk\\Empty Key"));
        RegCloseKey(Create(root, "SOFTWARE\\Torlesk\\B\\c"));
        RegCloseKey(Create(root, "SOFTWARE\\Torlesk\\a"));
    }
}

TEST_F(RegFile, ExportThenImportGivesBackTheSameHivesByteForByte) {
    SeedAwkwardValues();
    const auto machine = vxtest::registry::Take(HKEY_LOCAL_MACHINE);
    const auto user = vxtest::registry::Take(HKEY_CURRENT_USER);
    // Drops the second header, as the joined text must be a single file with the header on its
    // first line.
    const std::string text = Export("HKEY_LOCAL_MACHINE") + Export("HKEY_CURRENT_USER").substr(10);

    // Clears what was seeded, so that whatever the snapshots find later can only have come from
    // the import.
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE"), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE"), ERROR_SUCCESS);
    Import(text);

    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE), machine);
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER), user);
    // Exporting again checks that the text is stable too, including the order of keys and values.
    EXPECT_EQ(Export("HKEY_LOCAL_MACHINE") + Export("HKEY_CURRENT_USER").substr(10), text);
}

TEST_F(RegFile, ExportWritesTheFamiliarForm) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings");
    // Seventeen characters and the terminator, which the text form leaves out.
    ASSERT_EQ(Set(key, "Server", REG_SZ, std::string("accel.example.net\0", 18)), ERROR_SUCCESS);
    ASSERT_EQ(vxtest::registry::SetDword(key, "ServerPort", 8080), ERROR_SUCCESS);
    // A null name sets the key's default value, written as @. Being binary, it gets a plain hex:
    // without a type number.
    ASSERT_EQ(Set(key, nullptr, REG_BINARY, std::string("\x01\x00\xff", 3)), ERROR_SUCCESS);
    // Thirty bytes are too many for one line: the export breaks after 22 and indents the other 8.
    ASSERT_EQ(Set(key, "Long", REG_BINARY, std::string(30, '\x11')), ERROR_SUCCESS);
    RegCloseKey(key);
    std::string text;
    // The short root name is written out in full, while the rest of the path keeps the spelling of
    // the caller and not that of the stored key. The text starts empty and gets no header.
    ASSERT_EQ(platform::FormatRegKey("HKLM\\software\\torlesk\\client\\HTTPSettings", false, text),
              ERROR_SUCCESS);
    // Values appear in the order they were set, not sorted, and 8080 is written as eight hex
    // digits, 00001f90.
    EXPECT_EQ(text, "[HKEY_LOCAL_MACHINE\\software\\torlesk\\client\\HTTPSettings]\n"
                    "\"Server\"=\"accel.example.net\"\n"
                    "\"ServerPort\"=dword:00001f90\n"
                    "@=hex:01,00,ff\n"
                    "\"Long\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\n"
                    "  11,11,11,11,11,11,11,11\n"
                    "\n");
    // A missing key below a known root and an unknown root are told apart by their codes.
    EXPECT_EQ(platform::FormatRegKey("HKLM\\SOFTWARE\\Missing", true, text), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(platform::FormatRegKey("HKEY_NOWHERE\\SOFTWARE", true, text), ERROR_BAD_PATHNAME);
}

TEST_F(RegFile, ImportUnderstandsTheWholeFormat) {
    // Besides the plain forms, this has a byte order mark, CRLF line ends, spaces around '=', a
    // value set and then removed, and hex data continued on an indented line. Old is created with
    // a subkey so that its deletion has a tree to remove, and deleting a key that never existed is
    // no error.
    Import("\xEF\xBB\xBFREGEDIT4\r\n"
           "\r\n"
           "; a comment\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Torlesk\\ThinClient]\r\n"
           "\"QF\"=dword:0000004b\r\n"
           "\"Server\" = \"proxy \\\"one\\\" \\\\ two\"\r\n"
           "@=\"default\"\r\n"
           "\"Gone\"=\"soon\"\r\n"
           "\"Gone\"=-\r\n"
           "\"Multi\"=hex(7):61,00,\\\r\n"
           "    62,00,00\r\n"
           "\"Empty\"=hex:\r\n"
           "\"Short\"=dword:1\r\n"
           "\r\n"
           "[HKEY_CURRENT_USER\\Software\\Torlesk\\VPIEApp\\LAN Settings]\r\n"
           "\"Bound\"=dword:00000001\r\n"
           "\r\n"
           "[HKEY_CLASSES_ROOT\\MIME\\Database\\Content Type\\image/vjpg]\r\n"
           "\"Extension\"=\".vjp\"\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Old\\Tree]\r\n"
           "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Old]\r\n"
           "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Never\\Existed]\r\n");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\ThinClient", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(*Get(key, "QF"), std::make_pair(DWORD(REG_DWORD), std::string("\x4b\0\0\0", 4)));
    // The escapes shrink to single characters, and the import adds the terminator: 17 characters
    // and a zero make 18.
    EXPECT_EQ(*Get(key, "Server"), std::make_pair(DWORD(REG_SZ), std::string("proxy \"one\" \\ two\0", 18)));
    EXPECT_EQ(Get(key, "")->second, std::string("default\0", 8));
    EXPECT_FALSE(Get(key, "Gone"));
    // The five bytes come from both sides of the line continuation, and the 7 in hex(7) is
    // REG_MULTI_SZ.
    EXPECT_EQ(*Get(key, "Multi"), std::make_pair(DWORD(REG_MULTI_SZ), std::string("a\0b\0\0", 5)));
    // An empty hex: makes a value without data, which is not the same as no value.
    EXPECT_EQ(*Get(key, "Empty"), std::make_pair(DWORD(REG_BINARY), std::string()));
    // Fewer than eight digits are accepted, and the value still takes four bytes.
    EXPECT_EQ(Get(key, "Short")->second, std::string("\1\0\0\0", 4));
    RegCloseKey(key);

    // A snapshot has one entry per key, so this counts the key itself and shows that it has no
    // subkeys.
    EXPECT_EQ(vxtest::registry::Take(HKEY_CURRENT_USER, "Software\\Torlesk\\VPIEApp\\LAN Settings").size(),
              1u);
    // What was imported under HKEY_CLASSES_ROOT is looked up through the machine hive, and here it
    // is the key's values that are counted.
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE,
                                     "SOFTWARE\\Classes\\MIME\\Database\\Content Type\\image/vjpg")
                  .begin()
                  ->second.size(),
              1u);
    EXPECT_TRUE(vxtest::registry::Take(HKEY_LOCAL_MACHINE, "SOFTWARE\\Old").empty());
}

TEST_F(RegFile, AMalformedFileNamesItsLineAndChangesNothing) {
    HKEY key = Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kept");
    ASSERT_EQ(Set(key, "v", REG_SZ, std::string("before\0", 7)), ERROR_SUCCESS);
    RegCloseKey(key);
    const auto before = vxtest::registry::Take(HKEY_LOCAL_MACHINE);

    const std::string good = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n\"v\"=\"after\"\n"
                             "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\New]\n";
    std::string tooDeep; // 511 levels below the machine hive's root
    // The machine root allows 510 levels, so this is one too many. Under HKEY_CLASSES_ROOT, which
    // allows 508, substr(4) cuts two levels of two characters each and leaves 509, again one too
    // many.
    for (int level = 0; level < 511; ++level)
        tooDeep += "\\k";
    // The line is where the faulty entry begins: the bad byte in the continued hex value sits two
    // lines further down but is reported at 7. A value needs a current key, and a deleted key does
    // not count as one. Texts with a zero byte carry the s suffix, without which they would end
    // there.
    const struct {
        std::string text;
        int line;
        const char* reason;
    } cases[] = {
        {"Windows Registry Editor Version 5.00\n", 1, "not a REGEDIT4"},
        {"", 1, "not a REGEDIT4"},
        {good + "\"x\"=\"unterminated\n", 7, "closing quote"},
        {good + "\"x\"=\"bad \\n escape\"\n", 7, "escape"},
        {good + "\"x\"=dword:123456789\n", 7, "too many digits"},
        {good + "\"x\"=dword:\n", 7, "missing"},
        {good + "\"x\"=hex:1,02,xyz\n", 7, "hex byte is missing"},
        {good + "\"x\"=hex:01,,02\n", 7, "missing"},
        {good + "\"x\"=hex(2:00\n", 7, "')'"},
        {good + "\"x\"=word:1\n", 7, "value data"},
        {good + "\"x\"=\"a\" trailing\n", 7, "unexpected text"},
        {good + "\"x\" \"y\"\n", 7, "'='"},
        {good + "x=1\n", 7, "expected a [key]"},
        {good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\n", 7, "must end with ']'"},
        {good + "[HKEY_ELSEWHERE\\SOFTWARE]\n", 7, "unknown root"},
        {good + "[HKEY_LOCAL_MACHINE\\\\SOFTWARE]\n", 7, "bad key name"},
        {good + "[-HKEY_CURRENT_USER]\n", 7, "root key cannot be deleted"},
        {good + "\"x\"=hex:01,\\\n  02,\\\n  0g\n\"y\"=\"z\"\n", 7, "unexpected text"},
        {"REGEDIT4\n\"v\"=\"no key yet\"\n", 2, "follow a key"},
        {"REGEDIT4\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n\"v\"=\"deleted key\"\n", 3, "follow a key"},
        // Names that could not be written out again, and a NUL that would cut a key name short.
        {good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\a\x01"
                "b]\n",
         7, "key name holds a control character (0x01)"},
        {good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\tab\there]\n", 7, "control character (0x09)"},
        {good + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\New\0Other]\n"s, 7, "control character (0x00)"},
        {good + "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\New\0]\n"s, 7, "control character (0x00)"},
        {good + "\"line\rbreak\"=\"x\"\n", 7, "value name holds a control character (0x0d)"},
        {good + "\"a\0b\"=dword:1\n"s, 7, "value name holds a control character (0x00)"},
        {good + "\"x\"=-\n\"\x1f\"=-\n", 8, "control character (0x1f)"},
        {good + "[HKEY_LOCAL_MACHINE" + tooDeep + "]\n", 7, "512 levels"},
        {good + "[-HKEY_CLASSES_ROOT" + tooDeep.substr(4) + "]\n", 7, "512 levels"},
    };
    for (const auto& c : cases) {
        platform::RegFileError error;
        EXPECT_FALSE(Import(c.text, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        // Only a part of the message is matched, so its wording around the reason may change.
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << c.text << " -> " << error.message;
    }
    // One comparison after the loop covers all the cases, as none of them puts the hive back.
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE), before);
}

} // namespace
