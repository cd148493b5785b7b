// Set-Cookie values of a response as the request's cookie manager takes
// them, and the "Cookie" text it then builds: the first byte chooses the
// status (a redirect holds session cookies back, a 200 stores them), the
// rest is the values, one per line.
#include "moniker/CookieManager.h"
#include "moniker/fuzz/FuzzStateRoot.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    UsePrivateStateRoot();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const int nStatus = data[0] % 2 ? 200 : 302;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string strUrl = "http://www.example.test/shop/cart";
    CCookieManager manager;
    size_t at = 0;
    while (at <= text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        manager.AddCookie(strUrl, text.substr(at, end - at), nStatus);
        at = end + 1;
    }
    std::string strCookie;
    manager.GetCookie(strUrl, strCookie);
    if (strCookie.find_first_of("\r\n") != std::string::npos)
        __builtin_trap(); // a Cookie text must stay one line
    return 0;
}
