#include "tools/vxaccel/ScramblePassword.h"

#include <gtest/gtest.h>

namespace vxaccel {
namespace {

struct ScrambleCase {
    std::string plain;
    std::string scrambled; // worked out by hand against "Velorix Scrambler"
};

void PrintTo(const ScrambleCase& c, std::ostream* out) {
    *out << "\"" << c.plain << "\"";
}

class ScramblePasswordTest : public testing::TestWithParam<ScrambleCase> {};

TEST_P(ScramblePasswordTest, UnscramblesWhatTheClientSends) {
    const auto& c = GetParam();
    EXPECT_EQ(ScramblePassword(c.scrambled, kDefaultScrambleKey), c.plain);
    EXPECT_EQ(ScramblePassword(c.plain, kDefaultScrambleKey), c.scrambled);
    EXPECT_TRUE(PasswordMatches(c.scrambled, c.plain, kDefaultScrambleKey));
}

INSTANTIATE_TEST_SUITE_P(
    HandComputed, ScramblePasswordTest,
    testing::Values(
        // 'e' at index 1 equals its key byte and stays as it is.
        ScrambleCase{"secret", "\x25\x65\x0f\x1d\x17\x1d"},
        // Longer than the key: index 17 uses the key's first byte again; 'm' at 12 stays; 'h' ^ ' ' at 7.
        ScrambleCase{"abcdefghijklmnopqrs",
                     "\x37\x07\x0f\x0b\x17\x0f\x1f\x48\x3a\x09\x19\x0d\x6d\x0c\x03\x15\x03\x24\x16"},
        ScrambleCase{"pass word", "\x26\x04\x1f\x1c\x52\x1e\x17\x52\x37"},
        // Every byte equals its key byte, so nothing changes and no zero byte appears.
        ScrambleCase{"Velorix Scrambler", "Velorix Scrambler"}, ScrambleCase{"", ""}));

TEST(PasswordMatches, RefusesOtherPasswordsAndTheScrambledFormItself) {
    const std::string sent = "\x25\x65\x0f\x1d\x17\x1d";
    EXPECT_FALSE(PasswordMatches(sent, "secreT", kDefaultScrambleKey));
    EXPECT_FALSE(PasswordMatches(sent, "secret1", kDefaultScrambleKey));
    EXPECT_FALSE(PasswordMatches("secret", "secret", kDefaultScrambleKey));
    // Another key gives another scrambled form.
    EXPECT_FALSE(PasswordMatches(sent, "secret", "abcdefghijklmnopq"));
    EXPECT_TRUE(
        PasswordMatches(ScramblePassword("secret", "abcdefghijklmnopq"), "secret", "abcdefghijklmnopq"));
}

} // namespace
} // namespace vxaccel
