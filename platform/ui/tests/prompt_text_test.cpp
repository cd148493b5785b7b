/*
 * Tests how a value is turned into a single word without blanks and back, and how a text is cut to
 * a limit. Escaping and unescaping are checked as a pair on the same table.
 */
#include "ui/prompt_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PromptText, EveryValueIsOneTokenAndComesBackWhole) {
    // "-" stands for the empty value, so a text that is just "-" has to be written as %2D; "-x"
    // cannot be mistaken for it and stays.
    struct Case {
        std::string text;
        std::string token;
    } cases[] = {
        {"alice", "alice"},
        {"", "-"},
        {"-", "%2D"},
        {"-x", "-x"},
        {"two words", "two%20words"},
        {"100%", "100%25"},
        {std::string("tab\tnl\ncr\r\x7F", 11), "tab%09nl%0Acr%0D%7F"},
        {"\xE3\x81\x82", "\xE3\x81\x82"}, // UTF-8 stays readable
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(platform::EscapeToken(c.text), c.token);
        EXPECT_EQ(platform::UnescapeToken(c.token), c.text);
    }
    EXPECT_EQ(platform::UnescapeToken("a%2db"), "a-b") << "either hex case";
}

TEST(PromptText, APercentWithoutTwoHexDigitsIsNoValue) {
    for (const char* token : {"%", "a%", "%2", "%G0", "%0g", "x%%"}) {
        SCOPED_TRACE(token);
        EXPECT_FALSE(platform::UnescapeToken(token).has_value());
    }
}

TEST(PromptText, ALimitCutsWithoutSplittingACharacter) {
    struct Case {
        std::string text;
        // Counted in bytes, where 0 means no limit. "ab" and a 3-byte character make 5: a limit of
        // 5 keeps it all, a limit of 4 drops the whole character and leaves 2 bytes.
        int limit;
        std::string expected;
    } cases[] = {
        {"0123456789abcdefXYZ", 15, "0123456789abcde"},
        {"short", 15, "short"},
        {"anything", 0, "anything"},
        {"ab\xE3\x81\x82", 4, "ab"},             // the 3-byte character does not fit
        {"ab\xE3\x81\x82", 5, "ab\xE3\x81\x82"}, // it fits exactly
        {"\xC3\xA9\xC3\xA9", 3, "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        platform::CutToLimit(text, c.limit);
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace
