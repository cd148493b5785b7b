#pragma once

// The failures of the HTTP message processor. They are the platform's own
// numbers, so that the system's error texts describe them. A processor that
// failed stays failed: every later Write answers the same code.

#include <platform/errors.h>

namespace vxhttp {

// The header grew beyond kMaxHeaderBytes without its blank line
// (HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)).
inline constexpr HRESULT VXHTTP_E_HEADERTOOLARGE = HRESULT_FROM_WIN32(122);
// A malformed start line or field line, a NUL in the header, or a
// Content-Length or Transfer-Encoding that cannot frame the body
// (HRESULT_FROM_WIN32(ERROR_HTTP_INVALID_HEADER)).
inline constexpr HRESULT VXHTTP_E_BADHEADER = HRESULT_FROM_WIN32(12153);
// Malformed chunked framing, or a message cut short by the end marker
// (HRESULT_FROM_WIN32(ERROR_HTTP_INVALID_SERVER_RESPONSE)).
inline constexpr HRESULT VXHTTP_E_BADBODY = HRESULT_FROM_WIN32(12152);

// Header bytes (start line, fields, line ends, and any interim 1xx responses
// before the final one) that a message may have.
inline constexpr size_t kMaxHeaderBytes = 64 * 1024;

} // namespace vxhttp
