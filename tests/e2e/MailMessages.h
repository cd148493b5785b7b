#pragma once

// Messages for the mail tests, as a mail program writes them: CRLF lines, a
// multipart/mixed body with a long text part (which compresses well), a
// base64 attachment of random bytes (which does not) and a JPEG photo, each
// base64 line of 76 characters.

#include <cstddef>
#include <string>

namespace e2e {

// About textBytes of text and randomBytes of random attachment, and the photo.
std::string MessageWithAttachments(size_t textBytes, size_t randomBytes);

} // namespace e2e
