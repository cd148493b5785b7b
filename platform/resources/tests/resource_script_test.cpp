// The resource script: what it reads, the mistakes it refuses (with their
// line), and the check that two languages define the same ids.
#include "resources/resource_script.h"

#include <gtest/gtest.h>

namespace {

using platform::MenuItemData;
using platform::ParseResourceScript;
using platform::ResourceScript;

// Parses a text that should be valid. A failure is recorded with the parser's message, and an
// empty script is returned so that the caller still has a value to work with.
ResourceScript Parsed(const std::string& text) {
    std::string error;
    std::optional<ResourceScript> script = ParseResourceScript(text, error);
    EXPECT_TRUE(script) << error;
    return script ? *script : ResourceScript{};
}

TEST(ResourceScript, ReadsEveryKind) {
    // One script with each kind of line, plus a comment, an empty line, indentation, one Windows
    // line end and a last line without a newline. Backslashes are doubled once for C++ and once
    // more for the script's own escapes.
    const ResourceScript script = Parsed("# a comment\n"
                                         "language ja\n"
                                         "\n"
                                         "string 7 \"a \\\"b\\\"\\r\\n\\\\ # not a comment\"\n"
                                         "dialog 1104 \"Caption\"\n"
                                         "    text 213 \"\"\n"
                                         "    text 1 \"OK\"\n"
                                         "end\n"
                                         "menu 20\n"
                                         "  item 5 \"Top\"\n"
                                         "  popup \"P\"\n"
                                         "    item 21 \"&A\" checked grayed\n"
                                         "    separator\n"
                                         "    popup \"Q\"\n"
                                         "      item 22 \"B\"\n"
                                         "    end\n"
                                         "  end\n"
                                         "end\n"
                                         "icon 203 \"a.svg\"\r\n"
                                         "data 500 RGB_data \"b.jpg\"");
    EXPECT_EQ(script.language, "ja");
    // The script's \r and \n have become real characters, and the # inside the quotes did not
    // start a comment.
    EXPECT_EQ(script.strings.at(7), "a \"b\"\r\n\\ # not a comment");
    EXPECT_EQ(script.dialogs.at(1104).caption, "Caption");
    // Both controls count, including 213, whose text is empty: an empty text is allowed where an
    // empty file name is not.
    EXPECT_EQ(script.dialogs.at(1104).texts.size(), 2u);
    EXPECT_EQ(script.dialogs.at(1104).Text(1), "OK");

    const std::vector<MenuItemData>& menu = script.menus.at(20);
    // Two entries at the top, item 5 and popup P; everything deeper must be in the children. A
    // popup that was not closed properly would change this count.
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].id, 5u);
    ASSERT_EQ(menu[1].kind, MenuItemData::Kind::Popup);
    const std::vector<MenuItemData>& popup = menu[1].children;
    // ASSERT stops the test here, because the lines below index the list and would read past a
    // shorter one.
    ASSERT_EQ(popup.size(), 3u);
    // The script gives checked before grayed, so the options are shown to work in either order.
    EXPECT_TRUE(popup[0].checked && popup[0].grayed);
    EXPECT_EQ(popup[1].kind, MenuItemData::Kind::Separator);
    // Popup Q is inside popup P, so this shows that the inner list is filled and that the two ends
    // close the right levels.
    ASSERT_EQ(popup[2].children.size(), 1u);
    EXPECT_EQ(popup[2].children[0].id, 22u);

    // Pictures and data share one list, kept in the order of their lines. The icon line ends in
    // \r\n, so its path also shows that the carriage return is dropped.
    ASSERT_EQ(script.files.size(), 2u);
    EXPECT_EQ(script.files[0].type, "ICON");
    EXPECT_EQ(script.files[0].path, "a.svg");
    EXPECT_EQ(script.files[1].type, "RGB_data");
    EXPECT_EQ(script.files[1].id, 500u);
}

TEST(ResourceScript, RefusesMistakesByLine) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"string 1 \"open", "line 1: a text without its closing quote"},
        {"string 1 \"a\\x\"", "line 1: the unknown escape \\x"},
        {"string 1 \"a\"b", "line 1: a text followed by more without a blank"},
        {"\n\nstring 0 \"a\"", "line 3: \"0\" is no id (1 to 65535)"},
        {"string 65536 \"a\"", "line 1: \"65536\" is no id (1 to 65535)"},
        {"string x1 \"a\"", "line 1: \"x1\" is no id (1 to 65535)"},
        {"string 1 a", "line 1: expected a text in quotes, not \"a\""},
        {"string 1 \"a\" \"b\"", "line 1: expected: string <id> \"<text>\""},
        {"string 1 \"a\"\nstring 1 \"b\"", "line 2: string 1 again"},
        {"strings 1 \"a\"", "line 1: unknown word \"strings\""},
        {"\"a\"", "line 1: a line that starts with a text"},
        {"language de", "line 1: the language \"de\" is neither en nor ja"},
        {"language en\nlanguage en", "line 2: a second language line"},
        {"dialog 1 \"a\"\n  item 2 \"b\"", "line 2: a dialog holds text lines only, not \"item\""},
        {"dialog 1 \"a\"\n  text 2 \"b\"\n  text 2 \"c\"\nend", "line 3: control 2 again"},
        {"dialog 1 \"a\"\n  text 2 \"b\"", "line 2: the file ends inside a dialog"},
        {"menu 1\n  popup \"a\"\n  end", "line 3: the file ends inside a menu"},
        {"menu 1\n  text 2 \"a\"\nend", "line 2: a menu holds item, separator and popup lines, not \"text\""},
        {"menu 1\n  item 2 \"a\" bold\nend",
         "line 2: \"bold\" is no item option (grayed, checked, each once)"},
        {"menu 1\n  item 2 \"a\" grayed grayed\nend",
         "line 2: \"grayed\" is no item option (grayed, checked, each once)"},
        {"end", "line 1: end without a dialog or menu"},
        {"icon 1 \"\"", "line 1: an empty file name"},
        {"icon 1 \"a.svg\"\nicon 1 \"b.svg\"", "line 2: ICON 1 again"},
        {"data 1 ICON \"a\"", "line 1: data needs a type of its own (letters, digits, _), not \"ICON\""},
        {"data 1 a\"b \"a\"", "line 1: data needs a type of its own (letters, digits, _), not \"a\"b\""},
    };
    for (const auto& c : cases) {
        // Shows the script in the failure message, as many cases differ only in a character or
        // two.
        SCOPED_TRACE(c.text);
        std::string error;
        // The optional must be empty: a mistake gives no partly filled script.
        EXPECT_FALSE(ParseResourceScript(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

// Changes one thing at a time against a base script and expects the first difference to be named
// with its place. The first case changes only texts and must give no difference, since
// translations are meant to differ there.
TEST(ResourceScript, LanguagesMustDefineTheSameIds) {
    // Has a string, a dialog with a control and a menu with a nested item, so that each level of
    // the comparison has something to find.
    const std::string base = "string 1 \"a\"\n"
                             "dialog 2 \"d\"\n  text 3 \"t\"\nend\n"
                             "menu 4\n  popup \"p\"\n    item 5 \"i\" grayed\n  end\nend\n";
    struct Case {
        std::string other;
        // Empty when the two scripts should count as the same.
        std::optional<std::string> difference;
    } cases[] = {
        {"string 1 \"other words\"\n"
         "dialog 2 \"other\"\n  text 3 \"other\"\nend\n"
         "menu 4\n  popup \"other\"\n    item 5 \"other\" grayed\n  end\nend\n",
         std::nullopt},
        {"dialog 2 \"d\"\n  text 3 \"t\"\nend\n"
         "menu 4\n  popup \"p\"\n    item 5 \"i\" grayed\n  end\nend\n",
         "string 1 is only in one language"},
        {"string 1 \"a\"\ndialog 2 \"d\"\n  text 4 \"t\"\nend\n"
         "menu 4\n  popup \"p\"\n    item 5 \"i\" grayed\n  end\nend\n",
         "dialog 2: control 3 is only in one language"},
        {"string 1 \"a\"\ndialog 2 \"d\"\n  text 3 \"t\"\nend\n"
         "menu 4\n  popup \"p\"\n    item 6 \"i\" grayed\n  end\nend\n",
         "menu 4, item 1, item 1 differs in kind or id"},
        {"string 1 \"a\"\ndialog 2 \"d\"\n  text 3 \"t\"\nend\n"
         "menu 4\n  popup \"p\"\n    item 5 \"i\"\n  end\nend\n",
         "menu 4, item 1, item 1 differs in its options"},
        {"string 1 \"a\"\ndialog 2 \"d\"\n  text 3 \"t\"\nend\n"
         "menu 4\n  popup \"p\"\n    item 5 \"i\" grayed\n    separator\n  end\nend\n",
         "menu 4, item 1 has 1 items in one language and 2 in the other"},
    };
    const ResourceScript a = Parsed(base);
    // Each other script must itself parse, which Parsed checks, so a typing mistake in a case does
    // not pass for a difference.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.other);
        const ResourceScript b = Parsed(c.other);
        EXPECT_EQ(platform::DifferenceInIds(a, b), c.difference);
        // Swapped, only the presence of a difference is compared, because the wording can change:
        // with control 3 against control 4, one direction names 3 and the other 4, and differing
        // item counts come in the other order.
        EXPECT_EQ(platform::DifferenceInIds(b, a).has_value(), c.difference.has_value())
            << "either way round";
    }
}

} // namespace
