// Set-Cookie values from a server, on any text: the parser's promises (a
// name that is not empty and holds no ";" or "=", a lower-case domain
// without a leading dot, a path that starts with "/") and the store's (what
// it keeps for a URL comes back in a Cookie text that parses as pairs), in a
// private state root. The first byte picks the request's URL.

#include "fuzz/private_state_root.h"
#include "wininet/set_cookie.h"

#include <platform/wininet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "cookie_fuzzer: %s\n%s\n", what, detail.c_str());
    std::abort();
}

const char* const kUrls[] = {"http://www.site.example/dir/page.html", "https://shop.example.co.uk/",
                             "http://127.0.0.1:8080/a/b", "http://localhost/"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::UsePrivateStateRoot("vxcookiefuzz"); // the cookie store writes there
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const char* url = kUrls[data[0] % std::size(kUrls)];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (const auto cookie = platform::ParseSetCookie(text, 1'000'000'000)) {
        if (cookie->name.empty() || cookie->name.find_first_of(";=") != std::string::npos)
            Fail("a cookie name is empty or holds a separator", text);
        if (cookie->domain.starts_with('.') ||
            cookie->domain.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
            Fail("a cookie domain is not folded", text);
        if (!cookie->path.empty() && !cookie->path.starts_with('/'))
            Fail("a cookie path is relative", text);
    }
    if (text.find('\0') != std::string::npos)
        return 0;
    InternetSetCookieA(url, nullptr, text.c_str());
    char cookies[16384];
    DWORD length = sizeof cookies;
    if (InternetGetCookieA(url, nullptr, cookies, &length)) {
        if (length != std::strlen(cookies) + 1)
            Fail("a Cookie text's size is not the one reported", text);
        // Every "; "-separated pair of it parses as a cookie again.
        std::string_view rest = cookies;
        while (!rest.empty()) {
            const size_t end = std::min(rest.find("; "), rest.size());
            if (!platform::ParseSetCookie(rest.substr(0, end), 0))
                Fail("a stored cookie does not come back as a pair", text + " -> " + cookies);
            rest.remove_prefix(std::min(end + 2, rest.size()));
        }
    }
    return 0;
}
