#pragma once

// The buffer rule of the internet functions that hand out a text: *length is
// the buffer's size in characters; on success the text and a NUL are written
// and *length becomes the text's length; when they do not fit, FALSE with
// ERROR_INSUFFICIENT_BUFFER and *length the size needed, NUL included.

#include <platform/types.h>

#include <string>
#include <string_view>

namespace platform {

BOOL CopyTextOut(std::string_view text, LPSTR buffer, LPDWORD length);

// %XX escapes turned back into their bytes; a "%" without two hexadecimal
// digits stays as it is.
std::string DecodeEscapes(std::string_view text);

} // namespace platform
