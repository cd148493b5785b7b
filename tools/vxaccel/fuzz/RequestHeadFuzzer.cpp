// A request as a channel carries it, on any input: the head is measured and read within its bounds or
// refused with an HTTP error, never more; an origin read from it rebuilds to a URL that reads back to
// the same origin (so what is checked against the allow-list is what is fetched); and the body that
// follows is framed the same way whatever pieces it arrives in.
#include "tools/vxaccel/HttpError.h"
#include "tools/vxaccel/OriginAllowList.h"
#include "tools/vxaccel/OriginUrl.h"
#include "tools/vxaccel/RequestBody.h"
#include "tools/vxaccel/RequestHead.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

using namespace vxaccel;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool IsLineSafe(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

void CheckOrigin(const RequestHead& head) {
    try {
        const OriginUrl url = ResolveOrigin(head);
        Require(IsLineSafe(url.Text()));
        Require(url.target.starts_with('/'));
        RequestHead again;
        again.target = url.Text();
        const OriginUrl reread = ResolveOrigin(again);
        Require(reread.host == url.host && reread.port == url.port && reread.target == url.target &&
                reread.address == url.address);
        static const OriginAllowList loopback = OriginAllowList::Loopback();
        if (loopback.Allows(url) && url.address) {
            Require(url.address->is_loopback());
        }
    } catch (const HttpError& error) {
        Require(error.status == 400 || error.status == 501);
    }
}

// The body in pieces of `step` bytes; nothing when it is refused.
std::optional<std::pair<std::string, std::size_t>> ReadBody(const HeaderFields& fields,
                                                            std::string_view bytes, std::size_t step) {
    try {
        RequestBody body(fields, 1 << 16);
        std::size_t at = 0;
        while (at < bytes.size() && !body.Complete()) {
            at += body.Feed(bytes.substr(at, step));
        }
        if (!body.Complete()) {
            return std::pair{std::string(), std::string::npos};
        }
        return std::pair{body.Take(), at};
    } catch (const HttpError& error) {
        Require(error.status == 400 || error.status == 413 || error.status == 501);
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t step = 1 + data[0] % 61;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    input.remove_prefix(LeadingLineEnds(input));
    const std::size_t headSize = HeadSize(input);
    Require(headSize <= input.size());
    if (headSize == 0 || headSize > kMaxRequestHead) {
        return 0;
    }
    RequestHead head;
    try {
        head = ParseRequestHead(input.substr(0, headSize));
    } catch (const HttpError& error) {
        Require(error.status == 400 || error.status == 431 || error.status == 505);
        return 0;
    }
    Require(!head.method.empty() && !head.target.empty() && IsLineSafe(head.target));
    Require(head.fields.size() <= kMaxRequestFields);
    for (const auto& field : head.fields) {
        Require(!field.name.empty() && IsLineSafe(field.name) && IsLineSafe(field.value));
    }
    CheckOrigin(head);

    const std::string_view rest = input.substr(headSize);
    const auto whole = ReadBody(head.fields, rest, rest.size() + 1);
    const auto pieces = ReadBody(head.fields, rest, step);
    Require(whole.has_value() == pieces.has_value());
    if (whole) {
        Require(*whole == *pieces);
    }
    return 0;
}
