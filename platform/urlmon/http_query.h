#pragma once

// The answers of IWinInetHttpInfo::QueryInfo from a response's head: a field
// by its HTTP_QUERY_ number as text (with its NUL; *size becomes its length),
// as a 32-bit number (HTTP_QUERY_FLAG_NUMBER) or as a SYSTEMTIME
// (HTTP_QUERY_FLAG_SYSTEMTIME). S_FALSE when the head lacks it or the number
// is not one here; HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER) with the
// bytes needed when the buffer is too small.

#include "urlmon/response_head.h"

#include <platform/types.h>

namespace platform {

HRESULT AnswerHttpQuery(const ResponseHead& head, DWORD option, LPVOID buffer, DWORD* size, DWORD* flags);

} // namespace platform
