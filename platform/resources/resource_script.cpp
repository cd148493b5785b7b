/*
 * Turns the text of a resource script into maps of strings, dialogs and menus and a list of files,
 * and compares two such scripts. The parser takes the text line by line, splits each line into
 * tokens and hands them to the handler of the block it is in: top level, dialog or menu. The first
 * mistake stops it, and the line number is put before the message. The comparison walks both
 * scripts in step and describes the first difference in ids or menu shape, leaving the translated
 * texts alone.
 */
#include "resources/resource_script.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace platform {

namespace {

// The text has its quotes removed and its escapes resolved, so quoted is all that tells the text
// "5" from the bare word 5.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words and quoted texts (with \" \\ \n \r \t); false
// with why in error for an unended quote or an unknown escape.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        // A carriage return counts as a blank, so files with Windows line ends read the same.
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        Token token;
        // A bare word runs to the next blank, and a quote inside it is an ordinary character: a"b
        // is one word of three characters.
        if (line[i] != '"') {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                token.text += line[i++];
            tokens.push_back(std::move(token));
            continue;
        }
        token.quoted = true;
        // The first ++i steps over the opening quote. The loop leaves i on the closing one, or
        // returns when the line ends first.
        for (++i;; ++i) {
            if (i >= line.size()) {
                error = "a text without its closing quote";
                return false;
            }
            if (line[i] == '"')
                break;
            if (line[i] != '\\') {
                token.text += line[i];
                continue;
            }
            // Steps to the character after the backslash. A backslash at the very end of the line
            // has none, so the text counts as unclosed.
            if (++i >= line.size()) {
                error = "a text without its closing quote";
                return false;
            }
            switch (line[i]) {
            case '"':
                token.text += '"';
                break;
            case '\\':
                token.text += '\\';
                break;
            case 'n':
                token.text += '\n';
                break;
            case 'r':
                token.text += '\r';
                break;
            case 't':
                token.text += '\t';
                break;
            default:
                error = std::string("the unknown escape \\") + line[i];
                return false;
            }
        }
        ++i;
        // After the closing quote only a blank or the end of the line may follow, so "a"b is
        // refused instead of being split in two.
        if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            error = "a text followed by more without a blank";
            return false;
        }
        tokens.push_back(std::move(token));
    }
    return true;
}

std::optional<UINT> ParseId(const Token& token) {
    UINT value = 0;
    const char* end = token.text.data() + token.text.size();
    const auto [ptr, ec] = std::from_chars(token.text.data(), end, value);
    // Requiring ptr to reach the end refuses 12x, and a number too large for UINT comes back in
    // ec. The range 1 to 65535 is what fits an integer resource name, where 0 would be a null
    // pointer. A quoted number is a text, not an id.
    if (token.quoted || ec != std::errc() || ptr != end || value == 0 || value > 0xFFFF)
        return std::nullopt;
    return value;
}

// Holds the state of one parse: the line number, the open block and the script built so far. Run
// moves the script out at the end, so each parser serves one text.
class Parser {
public:
    std::optional<ResourceScript> Run(std::string_view text, std::string& error) {
        size_t start = 0;
        // With <= a last line without a newline is read, and so is the empty one after a final
        // newline: "end\n" has length 4, giving a line at 0 and an empty line at 4. An empty text
        // gives one empty line and so an empty script.
        while (start <= text.size()) {
            // Without a further newline find gives npos, which min turns into the end of the text.
            const size_t end = std::min(text.find('\n', start), text.size());
            ++m_line;
            if (!Line(text.substr(start, end - start))) {
                error = "line " + std::to_string(m_line) + ": " + m_error;
                return std::nullopt;
            }
            start = end + 1;
        }
        // A missing end shows only here, so the message carries the number of the last line, not
        // of the line that opened the block.
        if (m_block != Block::None) {
            error = "line " + std::to_string(m_line) + ": the file ends inside a " +
                    (m_block == Block::Dialog ? "dialog" : "menu");
            return std::nullopt;
        }
        return std::move(m_script);
    }

private:
    // Menu also covers the inside of popups; how deep they nest is kept in m_menuStack.
    enum class Block { None, Dialog, Menu };

    bool Fail(std::string what) {
        m_error = std::move(what);
        return false;
    }

    bool Line(std::string_view line) {
        const size_t first = line.find_first_not_of(" \t\r");
        // Only a # that comes first on the line starts a comment; further on it belongs to a word
        // or a text.
        if (first == std::string_view::npos || line[first] == '#')
            return true;
        std::vector<Token> tokens;
        if (!Tokenize(line, tokens, m_error))
            return false;
        // There is at least one token, since a line of blanks has already returned.
        const Token& word = tokens[0];
        if (word.quoted)
            return Fail("a line that starts with a text");
        switch (m_block) {
        case Block::Dialog:
            return DialogLine(tokens);
        case Block::Menu:
            return MenuLine(tokens);
        case Block::None:
            return TopLine(tokens);
        }
        return false;
    }

    // Checks the number of words of a line.
    bool Shape(const std::vector<Token>& tokens, size_t count, const char* form) {
        if (tokens.size() != count)
            return Fail(std::string("expected: ") + form);
        return true;
    }

    // Does not check the index, so callers first make sure that the line has enough words, mostly
    // through Shape. The same holds for TextAt.
    bool IdAt(const std::vector<Token>& tokens, size_t index, UINT& id) {
        const std::optional<UINT> parsed = ParseId(tokens[index]);
        if (!parsed)
            return Fail("\"" + tokens[index].text + "\" is no id (1 to 65535)");
        id = *parsed;
        return true;
    }

    bool TextAt(const std::vector<Token>& tokens, size_t index, std::string& text) {
        if (!tokens[index].quoted)
            return Fail("expected a text in quotes, not \"" + tokens[index].text + "\"");
        text = tokens[index].text;
        return true;
    }

    bool TopLine(const std::vector<Token>& tokens) {
        const std::string& keyword = tokens[0].text;
        UINT id = 0;
        std::string text;
        if (keyword == "language") {
            if (!Shape(tokens, 2, "language en|ja"))
                return false;
            if (tokens[1].text != "en" && tokens[1].text != "ja")
                return Fail("the language \"" + tokens[1].text + "\" is neither en nor ja");
            // An empty language means that no language line was read yet.
            if (!m_script.language.empty())
                return Fail("a second language line");
            m_script.language = tokens[1].text;
            return true;
        }
        if (keyword == "string") {
            if (!Shape(tokens, 3, "string <id> \"<text>\"") || !IdAt(tokens, 1, id) ||
                !TextAt(tokens, 2, text))
                return false;
            // emplace leaves an existing entry alone and reports it in second, so a repeated id is
            // an error and does not replace the first text.
            if (!m_script.strings.emplace(id, text).second)
                return Fail("string " + std::to_string(id) + " again");
            return true;
        }
        if (keyword == "dialog") {
            if (!Shape(tokens, 3, "dialog <id> \"<caption>\"") || !IdAt(tokens, 1, id) ||
                !TextAt(tokens, 2, text))
                return false;
            auto [it, added] = m_script.dialogs.emplace(id, DialogTexts{text, {}});
            if (!added)
                return Fail("dialog " + std::to_string(id) + " again");
            // Map elements stay where they are when others are added, so the pointer holds while
            // the dialog's lines are read.
            m_dialog = &it->second;
            m_block = Block::Dialog;
            return true;
        }
        if (keyword == "menu") {
            if (!Shape(tokens, 2, "menu <id>") || !IdAt(tokens, 1, id))
                return false;
            auto [it, added] = m_script.menus.emplace(id, std::vector<MenuItemData>{});
            if (!added)
                return Fail("menu " + std::to_string(id) + " again");
            // The stack starts with the menu's own list, so the end that pops it is the one that
            // closes the menu.
            m_menuStack = {&it->second};
            m_block = Block::Menu;
            return true;
        }
        if (keyword == "icon" || keyword == "bitmap") {
            if (!Shape(tokens, 3, (keyword + " <id> \"<file>\"").c_str()) || !IdAt(tokens, 1, id) ||
                !TextAt(tokens, 2, text))
                return false;
            return AddFile(keyword == "icon" ? "ICON" : "BITMAP", id, text);
        }
        if (keyword == "data") {
            if (!Shape(tokens, 4, "data <id> <type> \"<file>\"") || !IdAt(tokens, 1, id) ||
                !TextAt(tokens, 3, text))
                return false;
            const std::string& type = tokens[2].text;
            const bool word = std::all_of(type.begin(), type.end(), [](char c) {
                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            });
            // ICON and BITMAP come from their own lines, and SCRIPT is the type under which the
            // tables look for scripts. A data line with one of these would mix its blob with
            // those.
            if (tokens[2].quoted || !word || type == "ICON" || type == "BITMAP" || type == "SCRIPT")
                return Fail("data needs a type of its own (letters, digits, _), not \"" + type + "\"");
            return AddFile(tokens[2].text, id, text);
        }
        if (keyword == "end")
            return Fail("end without a dialog or menu");
        return Fail("unknown word \"" + keyword + "\"");
    }

    bool AddFile(const std::string& type, UINT id, const std::string& path) {
        if (path.empty())
            return Fail("an empty file name");
        // The type and the id together must be unique: icon 1 and bitmap 1 may both exist, a
        // second icon 1 may not.
        for (const ResourceFile& file : m_script.files)
            if (file.type == type && file.id == id)
                return Fail(type + " " + std::to_string(id) + " again");
        m_script.files.push_back({type, id, path});
        return true;
    }

    bool DialogLine(const std::vector<Token>& tokens) {
        if (tokens[0].text == "end") {
            if (!Shape(tokens, 1, "end"))
                return false;
            m_block = Block::None;
            return true;
        }
        if (tokens[0].text != "text")
            return Fail("a dialog holds text lines only, not \"" + tokens[0].text + "\"");
        // Control ids are those of the dialog: IDOK is 1, so any id from 1 on.
        UINT id = 0;
        std::string text;
        if (!Shape(tokens, 3, "text <control id> \"<text>\"") || !IdAt(tokens, 1, id) ||
            !TextAt(tokens, 2, text))
            return false;
        // The cast cannot overflow, as IdAt allows at most 65535.
        if (!m_dialog->texts.emplace(static_cast<int>(id), text).second)
            return Fail("control " + std::to_string(id) + " again");
        return true;
    }

    bool MenuLine(const std::vector<Token>& tokens) {
        const std::string& keyword = tokens[0].text;
        std::vector<MenuItemData>& items = *m_menuStack.back();
        if (keyword == "end") {
            if (!Shape(tokens, 1, "end"))
                return false;
            // Closes the innermost open list: a popup's end goes back to its parent, and the
            // menu's own end empties the stack and returns to the top level.
            m_menuStack.pop_back();
            if (m_menuStack.empty())
                m_block = Block::None;
            return true;
        }
        if (keyword == "separator") {
            if (!Shape(tokens, 1, "separator"))
                return false;
            MenuItemData separator;
            separator.kind = MenuItemData::Kind::Separator;
            items.push_back(std::move(separator));
            return true;
        }
        if (keyword == "popup") {
            MenuItemData popup;
            popup.kind = MenuItemData::Kind::Popup;
            if (!Shape(tokens, 2, "popup \"<text>\"") || !TextAt(tokens, 1, popup.text))
                return false;
            items.push_back(std::move(popup));
            // The address is taken after the push, from the element in the list, because the local
            // popup has been moved from. Lines that follow go into its children until the matching
            // end.
            m_menuStack.push_back(&items.back().children);
            return true;
        }
        if (keyword != "item")
            return Fail("a menu holds item, separator and popup lines, not \"" + keyword + "\"");
        MenuItemData item;
        // Options make the length vary, so only the minimum is checked here; the loop below judges
        // the rest.
        if (tokens.size() < 3)
            return Fail("expected: item <id> \"<text>\" [grayed] [checked]");
        if (!IdAt(tokens, 1, item.id) || !TextAt(tokens, 2, item.text))
            return false;
        for (size_t i = 3; i < tokens.size(); ++i) {
            // Any word but grayed picks checked, even an unknown one, but the test below refuses
            // unknown words before the flag is set. For "grayed grayed" the second finds the flag
            // already true and fails.
            bool& flag = tokens[i].text == "grayed" ? item.grayed : item.checked;
            if (tokens[i].quoted || (tokens[i].text != "grayed" && tokens[i].text != "checked") || flag)
                return Fail("\"" + tokens[i].text + "\" is no item option (grayed, checked, each once)");
            flag = true;
        }
        items.push_back(std::move(item));
        return true;
    }

    // Raised before each line is read, so messages count from 1.
    int m_line = 0;
    std::string m_error;
    ResourceScript m_script;
    Block m_block = Block::None;
    // Points into m_script.dialogs and is used only while m_block is Dialog.
    DialogTexts* m_dialog = nullptr;
    // The item lists from the menu down to the open popup; a list never grows
    // while a deeper one is open, so the pointers stay valid.
    std::vector<std::vector<MenuItemData>*> m_menuStack;
};

template <typename Map>
std::optional<std::string> KeyDifference(const Map& a, const Map& b, const std::string& what) {
    // Two passes are needed, as each finds only the keys that the other map lacks. Maps are
    // ordered, so the lowest such id of a is reported first.
    for (const auto& entry : a)
        if (!b.count(entry.first))
            return what + " " + std::to_string(entry.first) + " is only in one language";
    for (const auto& entry : b)
        if (!a.count(entry.first))
            return what + " " + std::to_string(entry.first) + " is only in one language";
    return std::nullopt;
}

std::optional<std::string> MenuDifference(const std::vector<MenuItemData>& a,
                                          const std::vector<MenuItemData>& b, const std::string& where) {
    // Equal sizes are checked first, so that the loop can index both lists with the same i.
    if (a.size() != b.size())
        return where + " has " + std::to_string(a.size()) + " items in one language and " +
               std::to_string(b.size()) + " in the other";
    for (size_t i = 0; i < a.size(); ++i) {
        // The place grows with the depth: the first item of the first popup in menu 4 is "menu 4,
        // item 1, item 1".
        const std::string item = where + ", item " + std::to_string(i + 1);
        if (a[i].kind != b[i].kind || a[i].id != b[i].id)
            return item + " differs in kind or id";
        if (a[i].grayed != b[i].grayed || a[i].checked != b[i].checked)
            return item + " differs in its options";
        // Items without children compare two empty lists, which ends the recursion.
        if (auto inner = MenuDifference(a[i].children, b[i].children, item))
            return inner;
    }
    return std::nullopt;
}

} // namespace

std::optional<ResourceScript> ParseResourceScript(std::string_view text, std::string& error) {
    return Parser().Run(text, error);
}

std::optional<std::string> DifferenceInIds(const ResourceScript& a, const ResourceScript& b) {
    if (auto difference = KeyDifference(a.strings, b.strings, "string"))
        return difference;
    // The dialog ids must be known to match before the loop below, where at() would throw for a
    // missing one. The menus follow the same order.
    if (auto difference = KeyDifference(a.dialogs, b.dialogs, "dialog"))
        return difference;
    for (const auto& [id, dialog] : a.dialogs)
        if (auto difference = KeyDifference(dialog.texts, b.dialogs.at(id).texts,
                                            "dialog " + std::to_string(id) + ": control"))
            return difference;
    if (auto difference = KeyDifference(a.menus, b.menus, "menu"))
        return difference;
    for (const auto& [id, items] : a.menus)
        if (auto difference = MenuDifference(items, b.menus.at(id), "menu " + std::to_string(id)))
            return difference;
    return std::nullopt;
}

} // namespace platform
