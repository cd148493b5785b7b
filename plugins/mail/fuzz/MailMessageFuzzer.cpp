// The message path of both processors on any input: dot-stuffed wire bytes,
// fed in pieces, through the MIME rewriter with handlers that keep, compress,
// restore and re-encode parts. A rewriter that keeps every part must give its
// input back byte for byte.
#include "plugins/mail/DottedMessage.h"
#include "plugins/mail/PartEntities.h"

#include <cstdlib>
#include <string>

using namespace vxmail;

namespace {

std::string Rewrite(std::string_view content, const PartHandler& handler) {
    std::string out;
    MimeRewriter rewriter(handler, [&out](std::string_view piece) { out += piece; });
    for (size_t at = 0; at < content.size(); at += 7)
        rewriter.Write(content.substr(at, 7));
    rewriter.Finish();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (Rewrite(input, [](const MimePart&) { return std::nullopt; }) != input)
        std::abort();

    const PartHandler transform = [](const MimePart& part) -> std::optional<std::string> {
        const std::string decoded = Decode(part.encoding, part.rawBody);
        switch (part.index % 3) {
        case 0:
            return CompressedEntity(part, decoded);
        case 1:
            return RestoredEntity(part, decoded);
        default:
            return ReencodedEntity(part, decoded);
        }
    };
    std::string wire;
    DottedMessage message(transform, [&wire](std::string_view piece) { wire += piece; });
    const size_t step = size ? 1 + data[0] % 64 : 1;
    for (size_t at = 0; at < input.size() && !message.Ended();)
        at += message.Feed(input.substr(at, step)); // all of it, or up to the terminator
    return 0;
}
