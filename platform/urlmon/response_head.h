#pragma once

// The head of an HTTP response as it arrives line by line: the status line
// and the header fields, kept in order with their raw text (which is what a
// cache entry stores and what a cached copy is read back from).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ResponseHead {
public:
    // One line with or without its CRLF; true when it was the blank line that
    // ends the head. A new status line starts a new head.
    bool AddLine(std::string_view line);
    // Reads a whole head (as a cache entry keeps it).
    static ResponseHead Parse(std::string_view text);

    int Status() const { return m_status; }
    const std::string& StatusText() const { return m_statusText; }
    const std::string& Version() const { return m_version; }
    // The first field of that name (any letter case).
    std::optional<std::string> Field(std::string_view name) const;
    // Every field of that name, in order.
    std::vector<std::string> Fields(std::string_view name) const;
    // The status line and the fields, each ending in CRLF, then CRLF.
    std::string Text() const;
    // The Content-Type without parameters, lower case; empty when none.
    std::string MediaType() const;

private:
    int m_status = 0;
    std::string m_version, m_statusText, m_statusLine;
    std::vector<std::pair<std::string, std::string>> m_fields;
};

} // namespace platform
