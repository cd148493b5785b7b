/*
 * Cuts a raw header block into fields and interprets their values on demand. The constructor
 * slices the text; the getters then look a field up by name and hand its value to
 * ParseStructuredValue, which first sorts parameter segments by name and index and then joins
 * them. Nothing is cached, so a getter parses its field again at each call. Malformed input raises
 * no error: it is skipped or kept as literal text.
 */
#include "plugins/mail/HeaderBlock.h"

#include "plugins/mail/Text.h"
#include "plugins/mail/TransferEncoding.h"

#include <cstdlib>

namespace vxmail {

namespace {

// Segment indexes run from 0 to 63; "name*64" is dropped, which bounds the segments kept for one
// name.
constexpr int kMaxContinuations = 64;

// One piece of a parameter. An extended piece is percent-encoded, and the first one may start with
// a charset and language prefix.
struct Segment {
    std::string value;
    bool extended = false;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    // Setting bit 0x20 folds upper case to lower: 'F' becomes 'f' and gives 5 + 10 = 15. Digits
    // have already returned.
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// "%41" becomes 4 * 16 + 1 = 65, 'A'. A '%' without two hex digits after it stays as it is, so
// "100%" comes out unchanged.
std::string PercentDecode(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Reads one parameter value at text[at]: a quoted string or a token up to ';'.
std::string ReadValue(std::string_view text, size_t& at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    std::string value;
    if (at < text.size() && text[at] == '"') {
        // Inside quotes a ';' is content and a backslash makes the next character literal, so
        // "a\"b;c" in quotes yields a"b;c. A missing closing quote takes the rest of the text.
        for (++at; at < text.size() && text[at] != '"'; ++at) {
            if (text[at] == '\\' && at + 1 < text.size())
                ++at;
            value += text[at];
        }
        // Anything between the closing quote and the next ';' is skipped. Both paths leave at on a
        // ';' or at the end of the text, which the loop in ParseStructuredValue relies on.
        const size_t end = text.find(';', at);
        at = end == std::string_view::npos ? text.size() : end;
        return value;
    }
    const size_t end = text.find(';', at);
    const size_t stop = end == std::string_view::npos ? text.size() : end;
    value = std::string(Trim(text.substr(at, stop - at)));
    at = stop;
    return value;
}

// Joins "name*0", "name*1*", ... and decodes "name*" values.
std::map<std::string, std::string>
JoinParameters(const std::map<std::string, std::map<int, Segment>>& parts) {
    std::map<std::string, std::string> params;
    for (const auto& [name, segments] : parts) {
        std::string value;
        bool first = true;
        // The map iterates by index, so segments that arrived out of order are still joined in the
        // right one.
        for (const auto& [index, segment] : segments) {
            std::string_view text = segment.value;
            // The prefix can stand only in the first segment: utf-8'en'a%20b loses everything
            // through the second quote and decodes to "a b". With fewer than two quotes the whole
            // text counts as value.
            if (segment.extended && first) { // charset'language'value
                const size_t quote = text.find('\'');
                const size_t second = quote == std::string_view::npos ? quote : text.find('\'', quote + 1);
                if (second != std::string_view::npos)
                    text.remove_prefix(second + 1);
            }
            // Plain and extended segments may be mixed; a '%' in a plain one is kept literally.
            value += segment.extended ? PercentDecode(text) : std::string(text);
            first = false;
        }
        params[name] = std::move(value);
    }
    return params;
}

} // namespace

StructuredValue ParseStructuredValue(std::string_view value) {
    StructuredValue result;
    size_t at = value.find(';');
    // Without a ';' at is npos, so substr takes the whole value and the loop below does not run.
    result.token = ToLower(Trim(value.substr(0, at)));
    std::map<std::string, std::map<int, Segment>> parts;
    while (at != std::string_view::npos && at < value.size()) {
        ++at; // the ';'
        const size_t equals = value.find('=', at);
        const size_t semicolon = value.find(';', at);
        // In "; flag; name=x" the ';' after flag comes before the '=', so flag is skipped rather
        // than becoming part of the next name.
        if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
            at = semicolon;
            continue; // a parameter without a value
        }
        std::string name = ToLower(Trim(value.substr(at, equals - at)));
        at = equals + 1;
        Segment segment{ReadValue(value, at), false};
        int index = 0;
        // The trailing star has to go first: "filename*1*" becomes extended "filename*1", from
        // which the next step takes name "filename" and index 1. "filename*" ends up extended with
        // index 0.
        if (name.ends_with('*')) {
            segment.extended = true;
            name.pop_back();
        }
        if (const size_t star = name.find('*'); star != std::string::npos) {
            const std::string digits = name.substr(star + 1);
            name.resize(star);
            // At most two digits pass, so atoi cannot overflow. The continue drops just this
            // segment, as at already stands behind its value.
            if (digits.empty() || digits.size() > 2 ||
                digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            index = std::atoi(digits.c_str());
            if (index >= kMaxContinuations)
                continue;
        }
        // try_emplace keeps the first segment when a name and index occur twice; "name=" and
        // "name*=" share index 0.
        if (!name.empty())
            parts[name].try_emplace(index, std::move(segment));
    }
    result.params = JoinParameters(parts);
    return result;
}

std::string DecodeEncodedWords(std::string_view text) {
    std::string out;
    bool lastWasEncoded = false;
    while (!text.empty()) {
        const size_t start = text.find("=?");
        if (start == std::string_view::npos)
            break;
        // =?charset?X?data?=
        const size_t q1 = text.find('?', start + 2);
        const size_t q2 = q1 == std::string_view::npos ? q1 : text.find('?', q1 + 1);
        const size_t end = q2 == std::string_view::npos ? q2 : text.find("?=", q2 + 1);
        // The encoding must be exactly one character. In "=?utf-8?B?SGk=?=" q1 is 7, q2 is 9 and
        // end is 14, so the data is "SGk=", which decodes to "Hi".
        if (end == std::string_view::npos || q2 != q1 + 2) {
            // Only the text through "=?" is given up, so a valid encoded word further on is still
            // found and the loop makes progress.
            out += text.substr(0, start + 2);
            text.remove_prefix(start + 2);
            lastWasEncoded = false;
            continue;
        }
        const std::string_view between = text.substr(0, start);
        if (!(lastWasEncoded && Trim(between).empty())) // blanks between encoded words are dropped
            out += between;
        const char kind = static_cast<char>(text[q1 + 1] | 0x20);
        std::string data(text.substr(q2 + 1, end - q2 - 1));
        if (kind == 'b') {
            out += DecodeBase64(data);
        } else if (kind == 'q') {
            // In this encoding an underscore stands for a space. It is replaced before decoding so
            // that an encoded "=5F" still comes out as an underscore.
            for (char& c : data)
                if (c == '_')
                    c = ' ';
            out += DecodeQuotedPrintable(data);
        } else {
            out += text.substr(start, end + 2 - start);
        }
        text.remove_prefix(end + 2);
        lastWasEncoded = true;
    }
    out += text;
    return out;
}

// Stores raw and name as views into the caller's text but value as a string of its own, because
// unfolding changes it.
HeaderBlock::HeaderBlock(std::string_view raw) {
    size_t at = 0;
    while (at < raw.size()) {
        size_t end = raw.find('\n', at);
        end = end == std::string_view::npos ? raw.size() : end + 1;
        // continuation lines start with a space or a tab
        while (end < raw.size() && (raw[end] == ' ' || raw[end] == '\t')) {
            const size_t next = raw.find('\n', end);
            end = next == std::string_view::npos ? raw.size() : next + 1;
        }
        const std::string_view field = raw.substr(at, end - at);
        at = end;
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos || Trim(field.substr(0, colon)).empty())
            continue; // not a field (the empty line, or garbage)
        std::string value;
        // Removing just the line breaks unfolds the value; the blank that opened the continuation
        // stays as separator, so "a;\r\n b" reads "a; b".
        for (const char c : field.substr(colon + 1))
            if (c != '\r' && c != '\n')
                value += c;
        m_fields.push_back({field, Trim(field.substr(0, colon)), std::string(Trim(value))});
    }
}

std::optional<std::string> HeaderBlock::Get(std::string_view name) const {
    for (const HeaderField& field : m_fields)
        if (EqualsNoCase(field.name, name))
            return field.value;
    return std::nullopt;
}

std::string HeaderBlock::MimeType() const {
    const auto value = Get("Content-Type");
    return value ? ParseStructuredValue(*value).token : std::string();
}

// A missing field and a missing parameter both give an empty string. Parameter names were lowered
// by the parser, so the key must be lower case; the boundary itself keeps its case.
std::string HeaderBlock::Boundary() const {
    const auto value = Get("Content-Type");
    if (!value)
        return {};
    const StructuredValue type = ParseStructuredValue(*value);
    const auto found = type.params.find("boundary");
    return found == type.params.end() ? std::string() : found->second;
}

std::string HeaderBlock::TransferEncodingName() const {
    return ToLower(Get("Content-Transfer-Encoding").value_or(""));
}

// A missing or empty filename falls through to the second pair. The result goes through
// DecodeEncodedWords because senders also put encoded words into these parameters.
std::string HeaderBlock::FileName() const {
    for (const auto& [field, param] :
         {std::pair{"Content-Disposition", "filename"}, std::pair{"Content-Type", "name"}}) {
        const auto value = Get(field);
        if (!value)
            continue;
        const StructuredValue parsed = ParseStructuredValue(*value);
        const auto found = parsed.params.find(param);
        if (found != parsed.params.end() && !found->second.empty())
            return DecodeEncodedWords(found->second);
    }
    return {};
}

} // namespace vxmail
