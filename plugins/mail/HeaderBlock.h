#pragma once

// The header block of one MIME entity: its fields as they came (for rewriting
// them byte for byte) and their unfolded values, with the structured values
// that part handling needs (Content-Type, Content-Disposition, file names).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxmail {

struct HeaderField {
    std::string_view raw; // the field's lines with their line breaks, continuations included
    std::string_view name;
    std::string value; // unfolded, trimmed
};

// "type/subtype; name=value; ..." with lower-case type and parameter names.
// Parameter values are unquoted, RFC 2231 continuations and extended values
// joined and percent-decoded (the charset is not converted).
struct StructuredValue {
    std::string token;
    std::map<std::string, std::string> params;
};
StructuredValue ParseStructuredValue(std::string_view value);

// RFC 2047 encoded words ("=?charset?B?...?=", "=?charset?Q?...?=") decoded
// to their bytes; other text is kept.
std::string DecodeEncodedWords(std::string_view text);

class HeaderBlock {
public:
    // raw: the fields up to and including the empty line that ends them; it
    // must outlive the block.
    explicit HeaderBlock(std::string_view raw);

    const std::vector<HeaderField>& Fields() const { return m_fields; }
    // The value of the first field of that name, case-insensitively.
    std::optional<std::string> Get(std::string_view name) const;

    // Lower-case "type/subtype", empty when there is no Content-Type.
    std::string MimeType() const;
    std::string Boundary() const;
    std::string TransferEncodingName() const;
    // Content-Disposition filename, else Content-Type name; empty when none.
    std::string FileName() const;

private:
    std::vector<HeaderField> m_fields;
};

} // namespace vxmail
