// A second process of the same user for the cache and cookie tests:
//   cache-file URL          prints the local file of the URL's cache entry
//   get-cookie URL          prints the cookie text for the URL
//   set-cookie URL TEXT     stores a Set-Cookie value for the URL
// Exits with 1 when the call fails, after printing its error.
#include <platform/errors.h>
#include <platform/wininet.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const char* command = argv[1];
    const char* url = argv[2];
    if (std::strcmp(command, "cache-file") == 0) {
        std::vector<char> buffer(64 * 1024);
        DWORD size = static_cast<DWORD>(buffer.size());
        auto* info = reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
        if (!GetUrlCacheEntryInfoA(url, info, &size))
            return std::printf("error %u\n", GetLastError()), 1;
        std::printf("%s\n", info->lpszLocalFileName);
        return 0;
    }
    if (std::strcmp(command, "get-cookie") == 0) {
        char text[4096];
        DWORD size = sizeof text;
        if (!InternetGetCookieA(url, nullptr, text, &size))
            return std::printf("error %u\n", GetLastError()), 1;
        std::printf("%s\n", text);
        return 0;
    }
    if (std::strcmp(command, "set-cookie") == 0 && argc == 4) {
        if (!InternetSetCookieA(url, nullptr, argv[3]))
            return std::printf("error %u\n", GetLastError()), 1;
        std::printf("set\n");
        return 0;
    }
    return 2;
}
