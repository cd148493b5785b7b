// The language chosen from the environment.
#include "resources/ui_language.h"

#include <gtest/gtest.h>

namespace {

// Passes the four values as arguments, so the result does not depend on the environment the tests
// run in.
TEST(UiLanguage, TheFirstVariableSetDecides) {
    constexpr LANGID en = VX_LANGID_ENGLISH;
    constexpr LANGID ja = VX_LANGID_JAPANESE;
    // The columns stand in order of precedence. In the third row LC_MESSAGES is "C", so the
    // Japanese LANG after it is not looked at and the answer is English.
    struct Case {
        const char* vx;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        LANGID expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, en},
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", ja},
        {nullptr, nullptr, "C", "ja_JP.UTF-8", en},
        {nullptr, "ja_JP.UTF-8", "en_GB.UTF-8", "C", ja},
        {"en", "ja_JP.UTF-8", nullptr, nullptr, en},
        {"ja", nullptr, nullptr, "en_US.UTF-8", ja},
        {"", "", "", "ja_JP.eucJP", ja}, // empty counts as not set
        {nullptr, "POSIX", nullptr, "ja_JP.UTF-8", en},
        {"fr", nullptr, nullptr, "ja_JP.UTF-8", en}, // a language without resources
    };
    for (const auto& c : cases) {
        // An unset variable prints as "-", which tells it apart from an empty one in a failure
        // message.
        SCOPED_TRACE(testing::Message()
                     << (c.vx ? c.vx : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
                     << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-"));
        EXPECT_EQ(platform::LanguageFromEnvironment(c.vx, c.lcAll, c.lcMessages, c.lang), c.expected);
    }
}

} // namespace
