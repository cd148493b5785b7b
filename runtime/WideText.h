#pragma once

// Conversions between the ANSI code page (UTF-8 here) and UTF-16 text.
// Malformed input becomes U+FFFD rather than failing.

#include <platform/cstring.h>
#include <platform/types.h>

#include <string>

// UTF-16 code units of the text, without a terminating NUL.
std::u16string AnsiToWide(const char* pszText);

// The text of at most cch UTF-16 code units, ending at the first NUL.
CString WideToAnsi(const WCHAR* pwchText, size_t cch);
