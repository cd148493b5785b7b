#include "comm/ScramblePassword.h"

#include <gtest/gtest.h>

TEST(ScramblePassword, IsItsOwnInverseAndLeavesKeyBytesAlone) {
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
    EXPECT_EQ(static_cast<unsigned char>(scrambled[17]), static_cast<unsigned char>(plain[17] ^ 'V'));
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
