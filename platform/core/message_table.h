#pragma once

// The platform's own message table: the texts FormatMessageA returns for
// FORMAT_MESSAGE_FROM_SYSTEM.

#include <platform/types.h>

#include <optional>
#include <string_view>

namespace platform {

// The text of a Win32 error code, a Windows Sockets or WinINet error number,
// or an HRESULT, without its line end. An HRESULT 0x8007xxxx has the text of
// the Win32 code xxxx.
std::optional<std::string_view> FindSystemMessage(DWORD dwMessageId);

} // namespace platform
