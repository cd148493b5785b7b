/*
 * Compares, converts and trims protocol text by plain ASCII rules, independent of the locale. The
 * case functions build new strings, while the trimming and line break functions return views into
 * the caller's text, which must outlive them.
 */
#include "plugins/mail/Text.h"

namespace vxmail {

namespace {

// Only A to Z change, so bytes of UTF-8 or other 8-bit text stay as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char Upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

std::string ToLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

std::string ToUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = Upper(c);
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && Blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view WithoutLineBreak(std::string_view line) {
    // For "abc\r\n" the break has 2 characters, so 5 - 2 = 3 are kept.
    return line.substr(0, line.size() - LineBreakOf(line).size());
}

std::string_view LineBreakOf(std::string_view text) {
    // CRLF is tested first because it also ends in '\n', and the '\r' would otherwise stay in the
    // line.
    if (text.ends_with("\r\n"))
        return text.substr(text.size() - 2);
    if (text.ends_with('\n'))
        return text.substr(text.size() - 1);
    return {};
}

} // namespace vxmail
