/*
 * Finds the end of a request head in a growing buffer and parses the finished head into a
 * RequestHead. A reader first skips what LeadingLineEnds counts, then asks HeadSize until it
 * returns a size other than 0, and passes that many bytes to ParseRequestHead. The parser checks
 * each line for stray control characters before the request line and field parsers see it, so
 * those can concentrate on structure. Whatever breaks a rule leaves as an HttpError carrying the
 * status to answer with.
 */
#include "tools/vxaccel/RequestHead.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HttpError.h"

#include <algorithm>
#include <cctype>

namespace vxaccel {

namespace {

bool IsTokenChar(char c) {
    // Compared as unsigned, so bytes from 0x80 up fall outside the ranges whether or not char is
    // signed.
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), IsTokenChar);
}

// Field values may hold tabs and bytes beyond ASCII, but no other control character.
bool IsFieldValue(std::string_view s) {
    return std::none_of(s.begin(), s.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

HttpError Malformed(const std::string& what, std::string_view line) {
    // Quotes at most 200 bytes of the line, so a huge line does not make a huge message.
    return HttpError(400, what + ": " + text::Quote(line.substr(0, 200)));
}

void ParseRequestLine(std::string_view line, RequestHead& head) {
    const std::size_t first = line.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    // Exactly two spaces are required. In "GET / HTTP/1.1" they are at 3 and 5, which makes the
    // target "/"; a doubled or trailing space is refused.
    if (second == std::string_view::npos || line.find(' ', second + 1) != std::string_view::npos) {
        throw Malformed("not a request line", line);
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!IsToken(method)) {
        throw Malformed("bad method", line);
    }
    if (target.empty() || std::any_of(target.begin(), target.end(), [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte >= 0x7f;
        })) {
        throw Malformed("bad request target", line);
    }
    // The size is tested first, which makes the indexing below valid. A well-formed but unserved
    // version such as "HTTP/2.0" goes on to the 505, while "HTTP/2" is malformed and gets 400.
    const bool httpDigits = version.size() == 8 && version.starts_with("HTTP/") && version[6] == '.' &&
                            std::isdigit(static_cast<unsigned char>(version[5])) &&
                            std::isdigit(static_cast<unsigned char>(version[7]));
    if (!httpDigits) {
        throw Malformed("bad version", line);
    }
    if (version != "HTTP/1.0" && version != "HTTP/1.1") {
        throw HttpError(505, "version " + text::Quote(version) + " is not served");
    }
    head.method = method;
    head.target = target;
    head.version = version;
}

void ParseFieldLine(std::string_view line, RequestHead& head) {
    // front() needs a non-empty line; ParseRequestHead stops at an empty one before calling here.
    if (IsBlank(line.front())) {
        if (head.fields.empty()) {
            throw Malformed("a folded line before the first field", line);
        }
        std::string& value = head.fields.back().value;
        // An empty value gets no separating blank, so a value that starts on the folded line has
        // no blank in front.
        value += value.empty() ? "" : " ";
        value += text::Trim(line);
        return;
    }
    const std::size_t colon = line.find(':');
    // The name is tested untrimmed, so "Host : x" is refused for the blank before its colon. Only
    // the first colon divides: "Host: a:80" has the value "a:80".
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) {
        throw Malformed("bad field line", line);
    }
    if (head.fields.size() == kMaxRequestFields) {
        throw HttpError(431, "more than " + std::to_string(kMaxRequestFields) + " field lines");
    }
    head.fields.Add(std::string(line.substr(0, colon)), std::string(text::Trim(line.substr(colon + 1))));
}

} // namespace

// These must be skipped before HeadSize is asked: given "\n\nGET", it would take the first two
// bytes for a whole head.
std::size_t LeadingLineEnds(std::string_view bytes) {
    std::size_t skipped = 0;
    while (skipped < bytes.size() && (bytes[skipped] == '\r' || bytes[skipped] == '\n')) {
        ++skipped;
    }
    return skipped;
}

std::size_t HeadSize(std::string_view bytes, std::size_t from) {
    // The blank line may have begun up to two bytes before `from` ("\n\r" of "\n\r\n").
    from -= std::min<std::size_t>(from, 2);
    // Looks for a line end directly followed by another. If "GET / HTTP/1.1\r\n\r" (17 bytes) was
    // searched before and "\n" then arrives, the search restarts at 15, finds the LF there and
    // returns 18.
    for (std::size_t at = bytes.find('\n', from); at != std::string_view::npos;
         at = bytes.find('\n', at + 1)) {
        if (at + 1 < bytes.size() && bytes[at + 1] == '\n') {
            return at + 2;
        }
        if (at + 2 < bytes.size() && bytes[at + 1] == '\r' && bytes[at + 2] == '\n') {
            return at + 3;
        }
    }
    return 0;
}

RequestHead ParseRequestHead(std::string_view head) {
    if (head.find('\0') != std::string_view::npos) {
        throw HttpError(400, "a NUL byte in the request head");
    }
    RequestHead request;
    bool first = true;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        // Removes a single CR, so a line ending in "\r\r\n" still holds one and is refused below.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // IsFieldValue would refuse a CR as well; testing it first gives the more exact message.
        if (line.find('\r') != std::string_view::npos) {
            throw Malformed("a lone CR", line);
        }
        if (line.empty()) {
            break; // the blank line that ends the head
        }
        if (!IsFieldValue(line)) {
            throw Malformed("a control character", line);
        }
        if (first) {
            ParseRequestLine(line, request);
            first = false;
        } else {
            ParseFieldLine(line, request);
        }
    }
    // Reached with `first` still set when the input is empty or begins with a blank line.
    if (first) {
        throw HttpError(400, "no request line");
    }
    return request;
}

} // namespace vxaccel
