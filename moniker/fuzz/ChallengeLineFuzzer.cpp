// An origin's challenge lines (one per input line) as the authentication
// reads them: the challenge chosen, a Basic realm, and the token of an NTLM
// challenge decoded as the exchange decodes it.
#include "moniker/AuthChallenge.h"
#include "moniker/Base64.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    const std::string chosen = SelectChallenge(lines);
    for (const std::string& line : lines)
        GetBasicRealm(line);
    if (GetAuthScheme(chosen) == AUTH_NTLM && chosen.size() > 5) {
        const std::string token = chosen.substr(5);
        std::vector<BYTE> buffer(CBase64::MaxDecodedSize(token.size()) + 1);
        CBase64 codec;
        const size_t cb = codec.Decode(token.c_str(), buffer.data(), buffer.size());
        if (cb > buffer.size())
            __builtin_trap();
        // What decodes must encode back to the same text.
        if (cb > 0 && token.find('\0') == std::string::npos && codec.Encode(buffer.data(), cb) != token)
            __builtin_trap();
    }
    return 0;
}
