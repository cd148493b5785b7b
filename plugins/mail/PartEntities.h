#pragma once

// The part forms the processors write. A compressed part travels between the
// processors and the accelerator server as
//   Content-Type: application/x-torlesk-compressed
//   Content-Transfer-Encoding: base64
// with its original Content-Type and Content-Transfer-Encoding fields kept
// under the prefix "X-Torlesk-Original-" and every other field unchanged, so
// that any mail client still receives a valid message.

#include "plugins/mail/MimeRewriter.h"

#include <string>
#include <string_view>

namespace vxmail {

inline constexpr char kCompressedType[] = "application/x-torlesk-compressed";

bool IsCompressedPart(const MimePart& part);
// The part as a compressed part carrying data (the engine's output).
std::string CompressedEntity(const MimePart& part, std::string_view data);
// A compressed part back in its original form, carrying data (the decoded original).
std::string RestoredEntity(const MimePart& part, std::string_view data);
// The part with its own fields, its body replaced by data in the part's encoding.
std::string ReencodedEntity(const MimePart& part, std::string_view data);

} // namespace vxmail
