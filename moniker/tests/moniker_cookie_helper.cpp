// A second browser process for the cookie tests: one request's cookie
// manager takes the Set-Cookie values given (arguments after the URL and the
// status), prints the Cookie text for the URL, and goes, handing what it
// held back to the store.
//
//     moniker_cookie_helper <url> <status> [<set-cookie value>...]
#include "moniker/CookieManager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    const std::string url = argv[1];
    const int status = std::atoi(argv[2]);
    CCookieManager manager;
    for (int i = 3; i < argc; ++i)
        if (FAILED(manager.AddCookie(url, argv[i], status)))
            return 1;
    std::string cookie;
    manager.GetCookie(url, cookie);
    std::printf("%s\n", cookie.c_str());
    return 0;
}
