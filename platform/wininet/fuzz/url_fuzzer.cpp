// URL cracking, combining and canonicalising on any text, and what they
// promise: cracked parts lie inside the text in order and a buffer is never
// written past its size; a combined or canonical URL is NUL-terminated, as
// long as reported, cracks again, and canonicalises to itself.

#include <platform/wininet.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    // The abort is what makes the fuzzing engine count a broken promise as a crash and keep the
    // input.
    std::fprintf(stderr, "url_fuzzer: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Cracks the text twice over: once for pointers into it, whose order and bounds are checked, then
// into small buffers with guard bytes behind them.
void CheckCrack(const std::string& url) {
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    // A null pointer with a length that is not 0 asks for a pointer into the URL instead of a
    // copy.
    parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUserNameLength = parts.dwPasswordLength =
        parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
    if (!InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
        return;
    const char* begin = url.c_str();
    const char* end = begin + url.size();
    const char* last = begin;
    const struct {
        const char* text;
        DWORD length;
    } inOrder[] = {{parts.lpszScheme, parts.dwSchemeLength},
                   {parts.lpszUserName, parts.dwUserNameLength},
                   {parts.lpszHostName, parts.dwHostNameLength},
                   {parts.lpszUrlPath, parts.dwUrlPathLength},
                   {parts.lpszExtraInfo, parts.dwExtraInfoLength}};
    for (const auto& part : inOrder) {
        // A null pointer with a length is not skipped and goes on to the check.
        if (!part.text && part.length == 0)
            continue; // a part the URL lacks
        if (part.text < last || part.text + part.length > end)
            Fail("a cracked part lies outside the text or out of order", url);
        if (part.length)
            last = part.text + part.length;
    }
    // Buffers of every small size: never written past their end.
    for (DWORD room : {1u, 2u, 5u, 16u}) {
        // Eight guard bytes follow the room the call is told of: with room 5 the vector has 13
        // bytes, and 5 to 12 must keep their fill.
        std::vector<char> host(room + 8, '\x7f'), path(room + 8, '\x7f');
        URL_COMPONENTSA sized{};
        sized.dwStructSize = sizeof sized;
        sized.lpszHostName = host.data();
        sized.dwHostNameLength = room;
        sized.lpszUrlPath = path.data();
        sized.dwUrlPathLength = room;
        // The result is ignored because the guard bytes must hold whether the call succeeds or
        // fails.
        InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), ICU_DECODE, &sized);
        for (DWORD i = room; i < room + 8; ++i)
            if (host[i] != '\x7f' || path[i] != '\x7f')
                Fail("a buffer was written past its size", url);
    }
}

// False when the call refuses the URL or its result does not fit; out is then left untouched.
bool Canonical(const char* url, std::string* out) {
    char buffer[8192];
    DWORD length = sizeof buffer;
    if (!InternetCanonicalizeUrlA(url, buffer, &length, ICU_BROWSER_MODE))
        return false;
    // On success the length leaves out the final NUL, so it must equal strlen.
    if (std::strlen(buffer) != length)
        Fail("a canonical URL's length is not the one reported", url);
    *out = buffer;
    return true;
}

void CheckCombine(const std::string& relative) {
    char buffer[8192];
    DWORD length = sizeof buffer;
    // The base has a user, port, query and fragment, so that a relative text meets each of them. A
    // refused combination is no failure.
    if (!InternetCombineUrlA("http://user@host.example:8080/a/b/c?q#f", relative.c_str(), buffer, &length, 0))
        return;
    if (std::strlen(buffer) != length)
        Fail("a combined URL's length is not the one reported", relative);
    URL_COMPONENTSA parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = 1;
    // Length 0 has the call take the buffer as a NUL-terminated text.
    if (!InternetCrackUrlA(buffer, 0, 0, &parts))
        Fail("a combined URL does not crack", relative + " -> " + buffer);
    std::string once, twice;
    // A first refusal ends the check quietly, but once a canonical form exists it must be accepted
    // again and come out the same.
    if (Canonical(buffer, &once) && (!Canonical(once.c_str(), &twice) || once != twice))
        Fail("canonicalising is not stable", buffer + (" -> " + once + " -> " + twice));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The copy supplies the final NUL that the calls need and the fuzzer's data lacks.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos)
        return 0; // the calls take C texts
    CheckCrack(text);
    CheckCombine(text);
    return 0;
}
