// The folder for temporary files and unique new files in it.
#include "files/file_path.h"

#include "core/private_files.h"
#include "core/state_root.h"

#include <platform/files.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace platform {
namespace {

// Tries with fresh random numbers before giving up on a folder that seems full.
constexpr int kUniqueNameAttempts = 100;

std::string WithSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Empty, with the last error set, when the user's own folder is refused.
std::string TempFolder() {
    const char* root = std::getenv("VX_STATE_ROOT");
    if (root && *root) {
        const auto user = UserDir();
        if (!user || !EnsurePrivateDir(*user / "temp"))
            return {};
        return WithSeparator((*user / "temp").string());
    }
    const char* tmpdir = std::getenv("TMPDIR");
    return WithSeparator(tmpdir && *tmpdir == '/' ? tmpdir : "/tmp");
}

// At most three whole UTF-8 characters of the prefix.
std::string ShortPrefix(LPCSTR prefix) {
    std::string result;
    for (int characters = 0; prefix && *prefix && characters < 3; ++characters) {
        do
            result += *prefix++;
        while ((static_cast<unsigned char>(*prefix) & 0xC0) == 0x80);
    }
    return result;
}

// "<folder>/<prefix><unique in hex>.TMP"
std::string TempName(const std::string& folder, const std::string& prefix, int hexDigits, UINT unique) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%0*X", hexDigits, unique);
    return (folder.empty() ? std::string() : WithSeparator(folder)) + prefix + digits + ".TMP";
}

// A random number other than 0 from the kernel's generator.
bool RandomUnique(UINT& unique) {
    do {
        ssize_t n;
        do
            n = ::getrandom(&unique, sizeof unique, 0);
        while (n < 0 && errno == EINTR);
        if (n != static_cast<ssize_t>(sizeof unique))
            return false;
    } while (unique == 0);
    return true;
}

UINT Fail(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace
} // namespace platform

DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    const std::string folder = platform::TempFolder();
    return folder.empty() ? 0 : platform::CopyFolderName(folder, nBufferLength, lpBuffer);
}

UINT GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName) {
    using namespace platform;
    if (!lpPathName || !lpTempFileName)
        return Fail(ERROR_INVALID_PARAMETER);
    if (std::strlen(lpPathName) > MAX_PATH - 14)
        return Fail(ERROR_BUFFER_OVERFLOW);
    const std::string folder = WithNativeSeparators(lpPathName);
    const std::string prefix = ShortPrefix(lpPrefixString);
    if (prefix.find_first_of("/\\") != std::string::npos)
        return Fail(ERROR_INVALID_NAME);

    if (uUnique != 0) {
        const std::string name = TempName(folder, prefix, 4, uUnique & 0xFFFF);
        if (name.size() >= MAX_PATH)
            return Fail(ERROR_BUFFER_OVERFLOW);
        std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
        return uUnique;
    }
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        UINT unique = 0;
        if (!RandomUnique(unique))
            return Fail(ERROR_GEN_FAILURE);
        const std::string name = TempName(folder, prefix, 8, unique);
        if (name.size() >= MAX_PATH)
            return Fail(ERROR_BUFFER_OVERFLOW);
        // O_EXCL: a new file only, never one that exists or a link.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(lpTempFileName, name.c_str(), name.size() + 1);
            return unique;
        }
        if (errno != EEXIST)
            return Fail(FileError(errno, name));
    }
    return Fail(ERROR_FILE_EXISTS);
}
