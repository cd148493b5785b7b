/*
 * Pins down the scrambling of a password with a repeating key, and where that key comes from. The
 * first test checks exact bytes, the wrap at the key's end and that a second pass restores the
 * text, for both the copying and the in-place form. The second writes one registry value in
 * several shapes and checks which of them replace the built-in key.
 */
#include "runtime/ScramblePassword.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(ScramblePassword, IsItsOwnInverseAndLeavesKeyBytesAlone) {
    // The array's size counts the terminating zero, hence the minus 1. The wrap check at index 17
    // below relies on this length.
    ASSERT_EQ(sizeof(SCRAMBLE_DEFAULT_KEY) - 1, 17u);
    const char* key = SCRAMBLE_DEFAULT_KEY;

    // 'V' ^ 'a' = 0x37, 'e' equals its key byte and stays, 'l' ^ 'x' = 0x14.
    EXPECT_EQ(ScramblePassword("aex", key).str(), std::string("\x37"
                                                              "e"
                                                              "\x14"));

    // Longer than the key: index 17 uses the key's first byte again.
    const std::string plain = "correct horse battery staple";
    const CString scrambled = ScramblePassword(plain.c_str(), key);
    ASSERT_EQ(scrambled.GetLength(), static_cast<int>(plain.size()));
    // 17 % 17 = 0, so 't' meets the key's first byte: 0x74 ^ 0x56 = 0x22.
    EXPECT_EQ(static_cast<unsigned char>(scrambled[17]), static_cast<unsigned char>(plain[17] ^ 'V'));
    // A character equal to its key byte would turn into 0 under XOR and cut the text short for C
    // string functions. Leaving it as it is avoids that, and the second pass leaves it alone
    // again.
    for (char c : scrambled.str())
        EXPECT_NE(c, '\0');
    EXPECT_EQ(ScramblePassword(scrambled, key).str(), plain);

    CString inPlace = "s3cret";
    ScramblePasswordInPlace(inPlace, key);
    EXPECT_EQ(inPlace, ScramblePassword("s3cret", key));
    ScramblePasswordInPlace(inPlace, key);
    EXPECT_EQ(inPlace, "s3cret");

    EXPECT_EQ(ScramblePassword("abc", "").str(), "abc");
}

TEST(ScramblePassword, TheKeyIsASettingWithTheBuiltInDefault) {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\RadiusAuth", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // Starts from no value at all. The result isn't checked, since the value may not be there to
    // delete.
    RegDeleteValueA(hKey, "ScrambleKey");
    EXPECT_EQ(GetScrambleKey(), SCRAMBLE_DEFAULT_KEY);
    // Only a text of exactly 17 characters is taken: 9 and 18 both fall back to the built-in key.
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {"Another 17 chars.", "Another 17 chars."},
        {"too short", SCRAMBLE_DEFAULT_KEY},
        {"", SCRAMBLE_DEFAULT_KEY},
        {"eighteen chars....", SCRAMBLE_DEFAULT_KEY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The size stored for a REG_SZ includes the terminating zero.
        ASSERT_EQ(RegSetValueExA(hKey, "ScrambleKey", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.value),
                                 static_cast<DWORD>(std::strlen(c.value) + 1)),
                  ERROR_SUCCESS);
        EXPECT_EQ(GetScrambleKey(), c.expected);
    }
    // The type decides, not the content: a REG_DWORD is passed over even though it holds the
    // number 17.
    const DWORD dwNotText = 17;
    ASSERT_EQ(RegSetValueExA(hKey, "ScrambleKey", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwNotText),
                             sizeof(dwNotText)),
              ERROR_SUCCESS);
    EXPECT_EQ(GetScrambleKey(), SCRAMBLE_DEFAULT_KEY);
    RegCloseKey(hKey);
}
