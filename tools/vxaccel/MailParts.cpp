#include "tools/vxaccel/MailParts.h"

#include "plugins/mail/PartEntities.h"
#include "plugins/mail/TransferEncoding.h"
#include "tools/vxaccel/Codec1.h"

namespace vxaccel::mailparts {

std::optional<std::string> Compress(const vxmail::MimePart& part) {
    if (vxmail::IsCompressedPart(part)) {
        return std::nullopt;
    }
    const std::string plain = vxmail::Decode(part.encoding, part.rawBody);
    // The client restores a part by encoding its body again: only a body that comes back byte for byte
    // that way may go compressed (another line length of base64, a quoted-printable of other choices,
    // would arrive changed, and a signature over it broken).
    if (vxmail::Encode(part.encoding, plain) != part.rawBody) {
        return std::nullopt;
    }
    std::string entity = vxmail::CompressedEntity(part, codec1::Encode(plain));
    if (entity.size() >= part.rawHeaders.size() + part.rawBody.size()) {
        return std::nullopt;
    }
    return entity;
}

std::optional<std::string> Restore(const vxmail::MimePart& part, std::size_t maxDecoded) {
    if (!vxmail::IsCompressedPart(part)) {
        return std::nullopt;
    }
    const std::string container = vxmail::Decode(part.encoding, part.rawBody);
    if (!codec1::IsContainer(container)) {
        throw codec1::CodecError("a compressed part that is not a codec 1 container");
    }
    return vxmail::RestoredEntity(part, codec1::Decode(container, maxDecoded));
}

} // namespace vxaccel::mailparts
