#pragma once

// Conversions between UTF-16 (the wide text of COM interfaces) and the
// narrow text of the ANSI code page, which is UTF-8 here.

#include <platform/errors.h>
#include <platform/types.h>

#include <string>
#include <string_view>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001

#define MB_ERR_INVALID_CHARS 0x00000008
#define ERROR_NO_UNICODE_TRANSLATION 1113L

// cchWideChar / cbMultiByte -1: the text up to and with its NUL. An output
// size of 0 asks for the size needed (in characters or bytes); a buffer too
// small gives 0 with ERROR_INSUFFICIENT_BUFFER. Ill-formed input becomes
// U+FFFD, or fails with ERROR_NO_UNICODE_TRANSLATION under
// MB_ERR_INVALID_CHARS. Any code page other than CP_ACP, CP_OEMCP and CP_UTF8
// is ERROR_INVALID_PARAMETER; the default-character arguments are not used.
VXAPI int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                              LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                              BOOL* lpUsedDefaultChar);
VXAPI int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                              LPWSTR lpWideCharStr, int cchWideChar);

namespace platform {

// The same conversions for the layer's own code (ill-formed input as U+FFFD).
VXAPI std::string NarrowText(std::u16string_view wide);
VXAPI std::u16string WideText(std::string_view narrow);

} // namespace platform
