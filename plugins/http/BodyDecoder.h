#pragma once

// Finds the end of a message body and removes the chunked transfer coding:
// a body of a known length, a chunked body (chunk extensions and trailers
// are dropped), a body that ends with the connection, or no body.

#include <platform/errors.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vxhttp {

enum class BodyKind { None, Length, Chunked, Close };

class BodyDecoder {
public:
    void Start(BodyKind kind, uint64_t length);
    // Appends the body bytes of input to entity; used tells how many bytes of
    // input belong to the message (the rest follows it).
    HRESULT Feed(std::span<const uint8_t> input, std::string& entity, size_t& used);
    bool Done() const { return m_done; }
    BodyKind Kind() const { return m_kind; }

private:
    enum class Part { Size, Data, DataEnd, Trailer };

    HRESULT FeedChunked(std::span<const uint8_t> input, std::string& entity, size_t& used);
    // Collects a line of the chunked framing; true when it is complete.
    bool TakeLine(std::span<const uint8_t> input, size_t& used);
    HRESULT EndLine();

    BodyKind m_kind = BodyKind::None;
    uint64_t m_remaining = 0;
    Part m_part = Part::Size;
    std::string m_line;
    size_t m_trailerBytes = 0;
    bool m_lineTooLong = false;
    bool m_done = false;
};

} // namespace vxhttp
