#pragma once

#include "plugins/mail/MimeRewriter.h"

#include <cstddef>
#include <optional>
#include <string>

// The message parts on the channel in the client's private form (docs/mail-processors.md): what the
// POP3 relay makes of the parts a client fetches, and what the SMTP relay makes of the parts a client
// sends. Only codec 1, which gives back every byte, is used in either direction: a mail part must
// arrive as it was sent.
namespace vxaccel::mailparts {

// A part as a compressed part, when that is smaller than the part as it came and its restored form
// will be the same bytes; nullopt to keep it. A part already in the private form is kept.
std::optional<std::string> Compress(const vxmail::MimePart& part);

// A compressed part in its original form; nullopt for any other part. Throws codec1::CodecError when
// the compressed body cannot be restored (another codec, a damaged container, a body above
// maxDecoded): nothing of such a message may be delivered.
std::optional<std::string> Restore(const vxmail::MimePart& part, std::size_t maxDecoded);

} // namespace vxaccel::mailparts
