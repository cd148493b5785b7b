/*
 * Turns the bytes of one message body into plain entity bytes and finds where the body ends. Start
 * sets the framing and must come before Feed; Feed then takes blocks of any size and reports how
 * many bytes were the body's, so that the caller can treat the rest as what follows. For a chunked
 * body FeedChunked moves through size line, data, line end and trailers, with the position and any
 * unfinished line held in members between calls.
 */
#include "plugins/http/BodyDecoder.h"

#include "plugins/http/HttpErrors.h"
#include "plugins/http/HttpText.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

namespace vxhttp {

namespace {

// A chunk-size line with its extensions, and all trailer lines together.
constexpr size_t kMaxChunkLine = 4096;
constexpr size_t kMaxTrailerBytes = kMaxHeaderBytes;
// Chunk sizes below 2^60: fifteen significant hexadecimal digits.
constexpr uint64_t kChunkSizeLimit = uint64_t{1} << 60;

} // namespace

// Resets all framing state, so one decoder can serve several messages. A body of no bytes is done
// at once; otherwise the caller would wait for input that never comes.
void BodyDecoder::Start(BodyKind kind, uint64_t length) {
    m_kind = kind;
    m_remaining = length;
    m_part = Part::Size;
    m_line.clear();
    m_trailerBytes = 0;
    m_lineTooLong = false;
    m_done = kind == BodyKind::None || (kind == BodyKind::Length && length == 0);
}

HRESULT BodyDecoder::Feed(std::span<const uint8_t> input, std::string& entity, size_t& used) {
    used = 0;
    if (m_done)
        return S_OK;
    switch (m_kind) {
    // Close never sets m_done here: only the end of the connection, which the caller sees,
    // finishes such a body.
    case BodyKind::Close:
        entity.append(reinterpret_cast<const char*>(input.data()), input.size());
        used = input.size();
        return S_OK;
    case BodyKind::Length: {
        // The minimum is taken in 64 bits, so the cast to size_t cannot cut it. With 10 bytes
        // remaining and 25 given, used is 10 and the other 15 stay with the caller.
        used = static_cast<size_t>(std::min<uint64_t>(m_remaining, input.size()));
        entity.append(reinterpret_cast<const char*>(input.data()), used);
        m_remaining -= used;
        m_done = m_remaining == 0;
        return S_OK;
    }
    case BodyKind::Chunked:
        return FeedChunked(input, entity, used);
    case BodyKind::None:
        break;
    }
    return S_OK;
}

HRESULT BodyDecoder::FeedChunked(std::span<const uint8_t> input, std::string& entity, size_t& used) {
    // A chunk of data may span many calls; m_part and m_remaining carry it over.
    while (!m_done && used < input.size()) {
        if (m_part == Part::Data) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(m_remaining, input.size() - used));
            entity.append(reinterpret_cast<const char*>(input.data() + used), n);
            used += n;
            m_remaining -= n;
            if (m_remaining == 0)
                m_part = Part::DataEnd;
            continue;
        }
        if (!TakeLine(input, used))
            continue;
        if (HRESULT hr = EndLine(); FAILED(hr))
            return hr;
    }
    return S_OK;
}

bool BodyDecoder::TakeLine(std::span<const uint8_t> input, size_t& used) {
    const auto* start = reinterpret_cast<const char*>(input.data() + used);
    const size_t available = input.size() - used;
    const auto* newline = static_cast<const char*>(std::memchr(start, '\n', available));
    const size_t text = newline ? static_cast<size_t>(newline - start) : available;
    used += newline ? text + 1 : text;
    if (m_part == Part::Trailer)
        m_trailerBytes += newline ? text + 1 : text;
    // Only the start of a long line matters; its length alone makes it bad.
    const size_t room = kMaxChunkLine - std::min(kMaxChunkLine, m_line.size());
    // At most kMaxChunkLine bytes are kept. With 4090 held and 10 more arriving, room is 6: six
    // are appended and the line is marked too long.
    m_line.append(start, std::min(text, room));
    m_lineTooLong = m_lineTooLong || text > room;
    return newline != nullptr;
}

HRESULT BodyDecoder::EndLine() {
    std::string line = std::exchange(m_line, {});
    const bool bTooLong = std::exchange(m_lineTooLong, false);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    switch (m_part) {
    case Part::Size: {
        uint64_t size = 0;
        const char* end = line.data() + line.size();
        // For "1A;x=1" this gives 26 and leaves ";x=1", which is dropped as an extension. "0x10"
        // reads as 0 with "x10" left over and is refused below.
        const auto [digitsEnd, error] = std::from_chars(line.data(), end, size, 16);
        if (bTooLong || error != std::errc() || digitsEnd == line.data() || size >= kChunkSizeLimit)
            return VXHTTP_E_BADBODY;
        const std::string rest = TrimBlanks(std::string_view(digitsEnd, end - digitsEnd));
        if (!rest.empty() && rest[0] != ';')
            return VXHTTP_E_BADBODY;
        m_remaining = size;
        m_part = size == 0 ? Part::Trailer : Part::Data;
        return S_OK;
    }
    case Part::DataEnd:
        // Chunk data must be followed directly by a line end; any other byte means the size was
        // wrong.
        if (!line.empty() || bTooLong)
            return VXHTTP_E_BADBODY;
        m_part = Part::Size;
        return S_OK;
    case Part::Trailer:
        if (m_trailerBytes > kMaxTrailerBytes)
            return VXHTTP_E_BADBODY;
        // Only the blank line ends the trailers, and with them the body.
        m_done = line.empty() && !bTooLong;
        return S_OK;
    case Part::Data:
        break;
    }
    return S_OK;
}

} // namespace vxhttp
