#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vxaccel {

class HeaderFields;

// The body of a request as its head frames it: none, a Content-Length, or chunked (as the client's
// processor sends a body whose size it does not know). Bytes come in pieces of any size; the body is
// held whole, within a bound.
class RequestBody {
public:
    // Throws HttpError: 400 for a Content-Length that is not a number or disagrees with another, or
    // that comes with a transfer coding; 501 for a transfer coding other than chunked; 413 for a
    // Content-Length above `limit`.
    RequestBody(const HeaderFields& fields, std::size_t limit);

    // Whether the head announced a body (possibly empty).
    bool Announced() const { return m_framing != Framing::None; }
    // Takes what belongs to the body from the front of `bytes` and returns how much that was; the rest
    // follows the request. Throws HttpError: 400 for broken chunk framing, 413 beyond the bound.
    std::size_t Feed(std::string_view bytes);
    bool Complete() const { return m_stage == Stage::Done; }
    std::string Take() { return std::move(m_body); }

private:
    enum class Framing { None, Length, Chunked };
    enum class Stage { Size, Data, DataEnd, Trailer, Done };

    // Reads up to the end of a line into m_line; whether the line is complete.
    bool ReadLine(std::string_view bytes, std::size_t& at, std::size_t limit);
    void OnSizeLine();
    void Append(std::string_view bytes);

    Framing m_framing = Framing::None;
    Stage m_stage = Stage::Done;
    std::size_t m_limit;
    std::uint64_t m_remaining = 0; // of the body, or of the chunk
    std::string m_line;
    std::size_t m_trailerBytes = 0;
    std::string m_body;
};

} // namespace vxaccel
