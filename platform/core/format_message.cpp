/*
 * Answers FormatMessageA from the built-in message table alone. The flags, buffer and language are
 * checked first, then the text is looked up, given its line end and copied out, with the last
 * error set on each failure.
 */
#include "core/message_table.h"

#include <platform/errors.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Ignoring inserts is accepted but changes nothing, as no text in the table holds a percent sign.
constexpr DWORD kSupportedFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// The table is English; the default language (0) and neutral ones find it too.
bool HasLanguage(DWORD dwLanguageId) {
    const WORD primary = PRIMARYLANGID(dwLanguageId);
    return primary == LANG_NEUTRAL || primary == LANG_ENGLISH;
}

} // namespace

DWORD FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD dwLanguageId, LPSTR lpBuffer,
                     DWORD nSize, void*) {
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) || (dwFlags & ~kSupportedFlags) || !lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!HasLanguage(dwLanguageId)) {
        SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
        return 0;
    }
    const auto text = platform::FindSystemMessage(dwMessageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::string message = std::string(*text) + "\r\n";
    // The terminator needs room too: message 2 has 38 characters, 40 with the line end, so nSize
    // must be at least 41. A smaller buffer gets a terminated beginning, and the call still
    // returns 0.
    if (message.size() >= nSize) {
        if (nSize > 0) {
            const size_t fits = nSize - 1;
            std::memcpy(lpBuffer, message.data(), fits);
            lpBuffer[fits] = '\0';
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, message.c_str(), message.size() + 1);
    return static_cast<DWORD>(message.size());
}
