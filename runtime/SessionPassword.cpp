/*
 * Keeps one user's scrambled password in a small text file in the runtime directory. Saving
 * encodes user and password as hexadecimal lines, writes them to a temporary file and renames that
 * over the real one. Loading reads the file in one go, decodes it strictly and hands the password
 * out only if the stored user matches. The functions share no state but the file, whose path is
 * worked out anew on each call.
 */
#include "runtime/SessionPassword.h"

#include <platform/files.h>
#include <platform/kernel.h>
#include <platform/trace.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

// "VxSessionPassword 1\nuser <hex>\npassword <hex>\n": hexadecimal keeps any
// byte of a scrambled password off the line structure.
constexpr std::string_view kHeader = "VxSessionPassword 1\n";
// Largest file DecodeCopy accepts. ReadCopy asks for one byte more, so that a longer file shows
// itself as too long instead of passing as a cut one.
constexpr DWORD kMaxFileSize = 4096;

std::optional<std::string> FilePath() {
    char folder[MAX_PATH];
    const DWORD length = VxGetRuntimePathA(sizeof folder, folder);
    // Zero means failure, and a length that does not fit means the buffer does not hold the path.
    if (length == 0 || length >= sizeof folder)
        return std::nullopt;
    // The name is appended without a separator, so the folder has to come back ending in one.
    return std::string(folder, length) + SESSION_PASSWORD_FILE;
}

std::string Hex(std::string_view bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // Byte 0xAF gives "af". The cast matters where char is signed: a byte from 0x80 up would
        // otherwise give a negative index.
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// Takes only the lower-case digits that Hex writes; an upper-case 'A' gives -1 and so makes the
// copy count as damaged.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The value of the line "<name> <hex>\n" at the front of text, which it
// leaves after the line; nothing when the text does not begin so.
std::optional<std::string> TakeLine(std::string_view& text, std::string_view name) {
    if (text.substr(0, name.size() + 1) != std::string(name) + " ")
        return std::nullopt;
    const size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    // For "user 6162\n" the newline is at 9, so 9 - 4 - 1 = 4 digits are taken from index 5 and
    // decode to "ab". "user \n" yields an empty text, which is a valid value and not a failure.
    const std::string_view hex = text.substr(name.size() + 1, end - name.size() - 1);
    text.remove_prefix(end + 1);
    if (hex.size() % 2 != 0)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += static_cast<char>(high << 4 | low);
    }
    return bytes;
}

struct SessionCopy {
    std::string user;
    std::string password;
};

// The lines must come in the order user, password, with nothing after them, so a file cut short or
// with extra text is refused whole.
std::optional<SessionCopy> DecodeCopy(std::string_view text) {
    if (text.size() > kMaxFileSize || text.substr(0, kHeader.size()) != kHeader)
        return std::nullopt;
    text.remove_prefix(kHeader.size());
    std::optional<std::string> user = TakeLine(text, "user");
    std::optional<std::string> password = user ? TakeLine(text, "password") : std::nullopt;
    if (!password || !text.empty())
        return std::nullopt;
    return SessionCopy{std::move(*user), std::move(*password)};
}

// The whole file, or nothing with the last error set.
std::optional<std::string> ReadCopy(const std::string& path) {
    HANDLE hFile = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string text(kMaxFileSize + 1, '\0');
    DWORD dwRead = 0;
    const BOOL bRead = ReadFile(hFile, text.data(), kMaxFileSize + 1, &dwRead, nullptr);
    CloseHandle(hFile);
    if (!bRead)
        return std::nullopt;
    text.resize(dwRead);
    return text;
}

HRESULT LastErrorResult() {
    const DWORD dwError = GetLastError();
    // HRESULT_FROM_WIN32(0) would be S_OK, so a failure that left no error code becomes E_FAIL.
    return dwError ? HRESULT_FROM_WIN32(dwError) : E_FAIL;
}

} // namespace

// A missing or unreadable file gives FALSE silently; only a file that fails to decode is reported.
// strPassword is changed only on success, and a null user ID counts as the empty one.
BOOL LoadSessionPassword(LPCSTR pszUserID, CString& strPassword) {
    const std::optional<std::string> path = FilePath();
    const std::optional<std::string> copy = path ? ReadCopy(*path) : std::nullopt;
    if (!copy)
        return FALSE;
    const std::optional<SessionCopy> decoded = DecodeCopy(*copy);
    if (!decoded) {
        VxTraceError("session password", "%s: damaged, not used", path->c_str());
        return FALSE;
    }
    if (decoded->user != (pszUserID ? pszUserID : ""))
        return FALSE;
    strPassword = decoded->password;
    return TRUE;
}

HRESULT SaveSessionPassword(LPCSTR pszUserID, LPCSTR pszPassword) {
    const std::optional<std::string> path = FilePath();
    if (!path)
        return LastErrorResult();
    // sizeof counts the name's terminating zero, hence the + 1: the 18-character name is 19 by
    // sizeof, and 18 characters are cut off. The temporary file goes into the same folder so that
    // the move is a plain rename.
    const std::string folder = path->substr(0, path->size() - sizeof SESSION_PASSWORD_FILE + 1);
    char szNew[MAX_PATH];
    // With 0 as its number this call also creates the file, which is why it is opened with
    // TRUNCATE_EXISTING below.
    if (GetTempFileNameA(folder.c_str(), "ras", 0, szNew) == 0)
        return LastErrorResult();
    const std::string text = std::string(kHeader) + "user " + Hex(pszUserID ? pszUserID : "") +
                             "\npassword " + Hex(pszPassword ? pszPassword : "") + "\n";
    HANDLE hFile =
        CreateFileA(szNew, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD dwWritten = 0;
    // Each step runs only if the one before succeeded. The file is closed before the rename, and
    // the exchange marks the handle as closed so that the cleanup below does not close it twice.
    const BOOL bDone = hFile != INVALID_HANDLE_VALUE &&
                       WriteFile(hFile, text.data(), static_cast<DWORD>(text.size()), &dwWritten, nullptr) &&
                       CloseHandle(std::exchange(hFile, INVALID_HANDLE_VALUE)) &&
                       MoveFileExA(szNew, path->c_str(), MOVEFILE_REPLACE_EXISTING);
    // Taken before the cleanup, whose calls may change the last error.
    const HRESULT hr = bDone ? S_OK : LastErrorResult();
    if (hFile != INVALID_HANDLE_VALUE)
        CloseHandle(hFile);
    if (!bDone)
        DeleteFileA(szNew);
    return hr;
}

HRESULT RemoveSessionPassword() {
    const std::optional<std::string> path = FilePath();
    if (!path)
        return LastErrorResult();
    if (DeleteFileA(path->c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return S_OK;
    return LastErrorResult();
}
