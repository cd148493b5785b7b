#pragma once

// Content-Transfer-Encoding of MIME part bodies. Decoders are lenient (mail
// from the wild is often slightly broken); encoders write lines of at most 76
// characters with CRLF and no line break after the last line.

#include <optional>
#include <string>
#include <string_view>

namespace vxmail {

enum class TransferEncoding { Identity, Base64, QuotedPrintable };

// "7bit", "8bit", "binary" and none are Identity; nullopt for encodings this
// module cannot decode (x-uuencode, ...), whose parts pass through untouched.
std::optional<TransferEncoding> ParseTransferEncoding(std::string_view name);

std::string Decode(TransferEncoding encoding, std::string_view body);
std::string Encode(TransferEncoding encoding, std::string_view data);

std::string DecodeBase64(std::string_view text);
std::string EncodeBase64(std::string_view data);
std::string DecodeQuotedPrintable(std::string_view text);
std::string EncodeQuotedPrintable(std::string_view data);

} // namespace vxmail
