/*
 * Builds the text of a message part in three forms: compressed, restored and re-encoded. Each
 * builder walks the part's header fields in order, copies or renames their raw text, and has one
 * helper join them to the encoded body. Compressing and restoring mirror each other through the
 * name prefix, so a change to one needs the matching change in the other.
 */
#include "plugins/mail/PartEntities.h"

#include "plugins/mail/Text.h"

namespace vxmail {

namespace {

constexpr std::string_view kOriginal = "X-Torlesk-Original-";
constexpr std::string_view kContentType = "Content-Type";
constexpr std::string_view kEncoding = "Content-Transfer-Encoding";

bool IsContentField(std::string_view name) {
    return EqualsNoCase(name, kContentType) || EqualsNoCase(name, kEncoding);
}

bool IsOriginalField(std::string_view name) {
    // The prefix test comes first, so substr never starts past the end of the name.
    return StartsWithNoCase(name, kOriginal) && IsContentField(name.substr(kOriginal.size()));
}

std::string Entity(std::string fields, std::string_view body) {
    fields += "\r\n";
    fields += body;
    return fields;
}

} // namespace

bool IsCompressedPart(const MimePart& part) {
    return part.mimeType == kCompressedType;
}

std::string CompressedEntity(const MimePart& part, std::string_view data) {
    std::string fields;
    for (const HeaderField& field : part.headers.Fields()) {
        if (IsOriginalField(field.name))
            continue; // only the fields this part really had are kept
        if (IsContentField(field.name))
            fields += kOriginal;
        fields += field.raw;
    }
    fields += "Content-Type: ";
    fields += kCompressedType;
    fields += "\r\nContent-Transfer-Encoding: base64\r\n";
    return Entity(std::move(fields), EncodeBase64(data));
}

std::string RestoredEntity(const MimePart& part, std::string_view data) {
    std::string fields;
    std::string encoding;
    for (const HeaderField& field : part.headers.Fields()) {
        if (IsContentField(field.name))
            continue;
        if (IsOriginalField(field.name)) {
            // The raw text starts with the field name, so cutting the prefix length turns
            // "X-Torlesk-Original-Content-Type: text/plain" into "Content-Type: text/plain".
            const std::string_view original = field.raw.substr(kOriginal.size());
            fields += original;
            if (EqualsNoCase(field.name.substr(kOriginal.size()), kEncoding))
                encoding = field.value;
            continue;
        }
        fields += field.raw;
    }
    // Without a kept encoding field the string stays empty, which parses as Identity, and the data
    // goes out as it is.
    const TransferEncoding restored = ParseTransferEncoding(encoding).value_or(TransferEncoding::Base64);
    return Entity(std::move(fields), Encode(restored, data));
}

std::string ReencodedEntity(const MimePart& part, std::string_view data) {
    std::string fields;
    for (const HeaderField& field : part.headers.Fields())
        fields += field.raw;
    return Entity(std::move(fields), Encode(part.encoding, data));
}

} // namespace vxmail
