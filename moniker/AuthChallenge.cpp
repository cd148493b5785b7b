/*
 * Splits HTTP authentication challenges into scheme and parameters. SchemeOf cuts a line into its
 * first word and the rest; GetAuthScheme classifies that word, SelectChallenge applies it to each
 * line of a response, and GetBasicRealm walks the parameters behind it. Nothing is kept between
 * calls, and the views the helpers return point into the caller's text, so they live no longer
 * than it does.
 */
#include "moniker/AuthChallenge.h"

#include <algorithm>
#include <cctype>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view TrimLeft(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

// The scheme word and what follows it.
std::string_view SchemeOf(std::string_view challenge, std::string_view& rest) {
    challenge = TrimLeft(challenge);
    // A scheme standing alone has no blank after it; the minimum turns npos into the length, as
    // substr would throw on npos. "NTLM" gives end 4 and an empty rest.
    const size_t end = std::min(challenge.find_first_of(" \t"), challenge.size());
    rest = TrimLeft(challenge.substr(end));
    return challenge.substr(0, end);
}

// A token of auth-param names and plain values.
bool IsTokenChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

} // namespace

enAuthScheme GetAuthScheme(std::string_view strChallenge) {
    std::string_view rest;
    const std::string scheme = Lower(SchemeOf(strChallenge, rest));
    if (scheme == "ntlm")
        return AUTH_NTLM;
    if (scheme == "basic")
        return AUTH_BASIC;
    return AUTH_NONE;
}

std::string SelectChallenge(const std::vector<std::string>& lines) {
    // The scheme is the outer loop, so preference beats line order: "Basic" followed by "NTLM"
    // still yields the NTLM line. Within one scheme the first line wins.
    for (enAuthScheme preferred : {AUTH_NTLM, AUTH_BASIC})
        for (const std::string& line : lines)
            if (GetAuthScheme(line) == preferred)
                return line;
    return {};
}

// Takes one parameter per pass and stops at the first realm. For Basic charset=utf-8, realm="My
// Site" the first pass consumes charset and its comma, the second returns "my site".
std::string GetBasicRealm(std::string_view strChallenge) {
    std::string_view rest;
    SchemeOf(strChallenge, rest);
    // auth-params: name = (token | quoted-string), separated by commas.
    while (!rest.empty()) {
        size_t i = 0;
        while (i < rest.size() && IsTokenChar(rest[i]))
            ++i;
        const std::string name = Lower(rest.substr(0, i));
        rest = TrimLeft(rest.substr(i));
        if (name.empty() || rest.empty() || rest.front() != '=')
            return {};
        rest = TrimLeft(rest.substr(1));
        std::string value;
        if (!rest.empty() && rest.front() == '"') {
            size_t j = 1;
            for (; j < rest.size() && rest[j] != '"'; ++j) {
                // A backslash takes the next character as it stands, so an escaped quote does not
                // end the value.
                if (rest[j] == '\\' && j + 1 < rest.size())
                    ++j;
                value += rest[j];
            }
            if (j >= rest.size())
                return {}; // the quote is never closed
            rest = TrimLeft(rest.substr(j + 1));
        } else {
            size_t j = 0;
            while (j < rest.size() && IsTokenChar(rest[j]))
                ++j;
            value = rest.substr(0, j);
            rest = TrimLeft(rest.substr(j));
        }
        if (name == "realm")
            return Lower(value);
        // Only a comma or the end may follow a value; anything else makes the whole list
        // unreadable.
        if (!rest.empty() && rest.front() != ',')
            return {};
        if (!rest.empty())
            rest = TrimLeft(rest.substr(1));
    }
    return {};
}
