/*
 * Collects a request body, framed by a Content-Length or by chunks, within a limit. The
 * constructor picks the framing and the first stage from the header fields, and Feed then runs a
 * state machine over the pieces as they arrive. A counted body goes from Data to Done; a chunked
 * one cycles through Size, Data and DataEnd until a zero chunk leads through Trailer to Done. The
 * stage, the bytes remaining and the partial line are kept between calls, so a piece may end
 * anywhere.
 */
#include "tools/vxaccel/RequestBody.h"

#include "tools/vxaccel/ConfigText.h"
#include "tools/vxaccel/HeaderFields.h"
#include "tools/vxaccel/HttpError.h"

#include <algorithm>
#include <charconv>

namespace vxaccel {

namespace {

constexpr std::size_t kMaxChunkLine = 4096;
constexpr std::size_t kMaxTrailers = 65536;
// Fifteen hex digits are 60 bits, so a size that passes this bound cannot overflow the 64-bit
// integer it is parsed into.
constexpr std::size_t kMaxChunkDigits = 15;

HttpError TooLarge(std::size_t limit) {
    return HttpError(413, "the request body is larger than " + std::to_string(limit) + " bytes");
}

std::uint64_t ParseLength(std::string_view value) {
    std::uint64_t length = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    // The whole value must be digits: from_chars stops at the first other character, so "12abc"
    // leaves `end` short of the end and is refused, as are a sign, an empty value and a number
    // beyond 64 bits.
    if (value.empty() || ec != std::errc() || end != value.data() + value.size()) {
        throw HttpError(400, "a bad Content-Length " + text::Quote(value));
    }
    return length;
}

} // namespace

RequestBody::RequestBody(const HeaderFields& fields, std::size_t limit) : m_limit(limit) {
    const auto codings = fields.All("Transfer-Encoding");
    const auto lengths = fields.All("Content-Length");
    if (!codings.empty()) {
        if (!lengths.empty()) {
            throw HttpError(400, "both a Content-Length and a Transfer-Encoding");
        }
        // Only the coding the client's processor writes; anything else cannot be framed here.
        if (codings.size() != 1 || !EqualsIgnoringCase(text::Trim(codings.front()), "chunked")) {
            throw HttpError(501, "the transfer coding " + text::Quote(codings.front()) + " is not served");
        }
        m_framing = Framing::Chunked;
        m_stage = Stage::Size;
        return;
    }
    // With neither field there is no body, and the stage keeps its initial Done: Complete() is
    // true before anything is fed.
    if (lengths.empty()) {
        return;
    }
    const std::uint64_t length = ParseLength(lengths.front());
    // Repeated fields are accepted when their numbers agree; each one is parsed, so a malformed
    // repeat is refused too.
    for (const std::string_view other : lengths) {
        if (ParseLength(other) != length) {
            throw HttpError(400, "Content-Length fields that disagree");
        }
    }
    // Checked before the reserve below, so that an announced length above the limit allocates
    // nothing.
    if (length > m_limit) {
        throw TooLarge(m_limit);
    }
    m_framing = Framing::Length;
    m_remaining = length;
    m_body.reserve(static_cast<std::size_t>(length));
    // A zero length must be Done at once: Feed does nothing without bytes, so a body waiting in
    // Data would never complete.
    m_stage = length == 0 ? Stage::Done : Stage::Data;
}

// For "5\r\nhello\r\n0\r\n\r\n" the stages are Size, Data with 5 remaining, DataEnd, Size, Trailer
// and Done, and 15 is returned. Bytes after that are left to the caller.
std::size_t RequestBody::Feed(std::string_view bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && m_stage != Stage::Done) {
        switch (m_stage) {
        case Stage::Data: {
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_remaining, bytes.size() - at));
            Append(bytes.substr(at, size));
            at += size;
            m_remaining -= size;
            if (m_remaining == 0) {
                m_stage = m_framing == Framing::Length ? Stage::Done : Stage::DataEnd;
            }
            break;
        }
        case Stage::Size:
            if (ReadLine(bytes, at, kMaxChunkLine)) {
                OnSizeLine();
            }
            break;
        case Stage::DataEnd:
            if (ReadLine(bytes, at, kMaxChunkLine)) {
                // m_line was cleared by OnSizeLine, so anything in it now came after the chunk's
                // counted bytes.
                if (!m_line.empty()) {
                    throw HttpError(400, "chunk data not followed by its line end");
                }
                m_stage = Stage::Size;
            }
            break;
        case Stage::Trailer:
            if (ReadLine(bytes, at, kMaxChunkLine)) {
                // The 2 stands for the line end, so that even very short trailer lines count
                // towards the bound.
                m_trailerBytes += m_line.size() + 2;
                if (m_trailerBytes > kMaxTrailers) {
                    throw HttpError(400, "trailers of more than " + std::to_string(kMaxTrailers) + " bytes");
                }
                // Trailers are dropped: nothing the origin needs travels in them.
                m_stage = m_line.empty() ? Stage::Done : Stage::Trailer;
                m_line.clear();
            }
            break;
        case Stage::Done:
            break;
        }
    }
    return at;
}

bool RequestBody::ReadLine(std::string_view bytes, std::size_t& at, std::size_t limit) {
    const std::size_t end = bytes.find('\n', at);
    const std::size_t take = (end == std::string_view::npos ? bytes.size() : end) - at;
    // Tested before appending, so a line that never ends cannot grow m_line past the limit. A CR
    // before the LF counts as well.
    if (m_line.size() + take > limit) {
        throw HttpError(400, "a chunk line of more than " + std::to_string(limit) + " bytes");
    }
    m_line.append(bytes.substr(at, take));
    at += take;
    if (end == std::string_view::npos) {
        return false;
    }
    ++at; // the LF
    // The CR is looked for in m_line rather than in `bytes`, because it may have arrived at the
    // end of an earlier piece.
    if (m_line.ends_with('\r')) {
        m_line.pop_back();
    }
    return true;
}

void RequestBody::OnSizeLine() {
    std::string_view line = m_line;
    const std::size_t digits = std::min(line.find_first_not_of("0123456789abcdefABCDEF"), line.size());
    std::string_view rest = line.substr(digits);
    // Leading zeros do not count towards the digit bound: "0001a" has two significant digits and
    // means 26. After the digits only blanks or an extension starting with ';' may follow.
    const std::size_t leadingZeros = std::min(line.find_first_not_of('0'), digits);
    rest = rest.substr(std::min(rest.find_first_not_of(" \t"), rest.size()));
    if (digits == 0 || digits - leadingZeros > kMaxChunkDigits || (!rest.empty() && !rest.starts_with(';'))) {
        throw HttpError(400, "a bad chunk size line " + text::Quote(line.substr(0, 64)));
    }
    std::uint64_t size = 0;
    std::from_chars(line.data(), line.data() + digits, size, 16);
    // `line` and `rest` view m_line, so neither may be read after this point.
    m_line.clear();
    if (size == 0) {
        m_stage = Stage::Trailer;
        return;
    }
    // Refuses the chunk before its data arrives. Subtracting cannot wrap, since Append keeps the
    // body within the limit, whereas adding the two sizes could.
    if (size > m_limit - m_body.size()) {
        throw TooLarge(m_limit);
    }
    m_remaining = size;
    m_stage = Stage::Data;
}

void RequestBody::Append(std::string_view bytes) {
    if (bytes.size() > m_limit - m_body.size()) {
        throw TooLarge(m_limit);
    }
    m_body.append(bytes);
}

} // namespace vxaccel
