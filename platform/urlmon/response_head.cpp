/*
 * Builds a response head from its lines and answers questions about it. AddLine is the one parser,
 * and Parse feeds it a stored text line by line. The lookups read the fields it gathered, and Text
 * writes them out again in normal form, with blanks trimmed and folded lines joined.
 */
#include "urlmon/response_head.h"

#include "wininet/ascii_text.h"

#include <charconv>

namespace platform {

bool ResponseHead::AddLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.empty())
        return true;
    // Starting afresh drops the fields of an earlier head, so after a redirect only the last
    // response's remain.
    if (line.starts_with("HTTP/")) {
        *this = ResponseHead();
        m_statusLine = line;
        const size_t space = line.find(' ');
        m_version = line.substr(0, space);
        if (space != std::string_view::npos) {
            std::string_view rest = line.substr(space + 1);
            const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), m_status);
            if (error != std::errc())
                m_status = 0;
            // "HTTP/1.1 404 Not Found" gives 404 and "Not Found". Without digits, end stays at the
            // start of rest, so all of it becomes the text.
            m_statusText = TrimBlanks(rest.substr(static_cast<size_t>(end - rest.data())));
        }
        return false;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !m_fields.empty()) {
        m_fields.back().second += " " + std::string(TrimBlanks(line)); // a folded continuation
        return false;
    }
    const size_t colon = line.find(':');
    // A line without a colon, or with nothing before it, is dropped.
    if (colon != std::string_view::npos && colon > 0)
        m_fields.emplace_back(TrimBlanks(line.substr(0, colon)), TrimBlanks(line.substr(colon + 1)));
    return false;
}

ResponseHead ResponseHead::Parse(std::string_view text) {
    ResponseHead head;
    while (!text.empty()) {
        // A last line without a line feed is taken whole: npos yields to size() - 1, which cannot
        // wrap as text is not empty here.
        const size_t end = std::min(text.find('\n'), text.size() - 1);
        if (head.AddLine(text.substr(0, end + 1)))
            break;
        text.remove_prefix(end + 1);
    }
    return head;
}

std::optional<std::string> ResponseHead::Field(std::string_view name) const {
    for (const auto& [fieldName, value] : m_fields)
        if (EqualNoCase(fieldName, name))
            return value;
    return std::nullopt;
}

std::vector<std::string> ResponseHead::Fields(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [fieldName, value] : m_fields)
        if (EqualNoCase(fieldName, name))
            values.push_back(value);
    return values;
}

std::string ResponseHead::Text() const {
    std::string text = m_statusLine + "\r\n";
    for (const auto& [name, value] : m_fields)
        text += name + ": " + value + "\r\n";
    return text + "\r\n";
}

std::string ResponseHead::MediaType() const {
    const std::string type = Field("Content-Type").value_or("");
    // "Text/HTML; charset=utf-8" becomes "text/html"; without a semicolon the whole value is kept.
    return AsciiLower(TrimBlanks(std::string_view(type).substr(0, std::min(type.find(';'), type.size()))));
}

} // namespace platform
