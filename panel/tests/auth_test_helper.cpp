// A process that uses the credential object as a login worker does: created
// through COM from the registered VxPanel, then driven by one command per
// line of standard input, each answered by one line of standard output:
//
//   start                AuthStart                       -> "started"
//   show <hr>            ShowDialog(hr), hr in hex       -> "shown <result in hex>"
//   credentials          GetUserName, GetPassword        -> "credentials <user> <password in hex>"
//   end                  AuthEnd                         -> "ended"
//   login <user> <hex>   the whole login of a worker: AuthStart, then ShowDialog
//                        and a check of the credentials against the user and
//                        the scrambled password in hex (a refusal, 0x86010003,
//                        when they differ) until they pass, the prompt is
//                        cancelled or fails, or 5 attempts; then AuthEnd
//                                                        -> "login <hr> <attempts>"
//
// It prints "ready" once the object is made ("failed <hr>" and exit 1 when
// it cannot be), and ends when its input closes.
#include "panel/VxPanelLib.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

constexpr HRESULT kLoggedIn = VX_HR(0x06010001);
constexpr HRESULT kRefused = VX_HR(0x86010003);
constexpr int kMostAttempts = 5;
constexpr HRESULT kCancelled = 2; // the prompt's Cancel

std::string Hex(const char* text) {
    std::string hex;
    char digits[3];
    for (const char* p = text; *p; ++p) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*p));
        hex += digits;
    }
    return hex;
}

void Say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string HexResult(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hr));
    return text;
}

// The worker's login loop; a cancelled prompt ends it with E_FAIL.
void Login(IAuthUI* auth, const std::string& user, const std::string& passwordHex) {
    auth->AuthStart();
    HRESULT hr = S_OK;
    int attempts = 0;
    while (attempts < kMostAttempts) {
        const HRESULT shown = auth->ShowDialog(hr);
        if (shown == kCancelled || FAILED(shown)) {
            hr = shown == kCancelled ? E_FAIL : shown;
            break;
        }
        ++attempts;
        const bool passes = user == auth->GetUserName() && passwordHex == Hex(auth->GetPassword());
        hr = passes ? kLoggedIn : kRefused;
        if (passes)
            break;
    }
    auth->AuthEnd();
    Say("login " + HexResult(hr) + " " + std::to_string(attempts));
}

} // namespace

int main() {
    IUnknown* unknown = nullptr;
    IAuthUI* auth = nullptr;
    HRESULT hr =
        CoCreateInstance(CLSID_AuthUI, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
    if (SUCCEEDED(hr))
        hr = OleRun(unknown);
    if (SUCCEEDED(hr))
        hr = unknown->QueryInterface(IID_IAuthUI, reinterpret_cast<void**>(&auth));
    if (unknown)
        unknown->Release();
    if (FAILED(hr)) {
        Say("failed " + HexResult(hr));
        return 1;
    }
    Say("ready");

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "start") {
            auth->AuthStart();
            Say("started");
        } else if (command == "show") {
            unsigned reason = 0;
            words >> std::hex >> reason;
            Say("shown " + HexResult(auth->ShowDialog(static_cast<HRESULT>(reason))));
        } else if (command == "credentials") {
            const std::string user = auth->GetUserName();
            Say("credentials " + user + " " + Hex(auth->GetPassword()));
        } else if (command == "end") {
            auth->AuthEnd();
            Say("ended");
        } else if (command == "login") {
            std::string user, passwordHex;
            words >> user >> passwordHex;
            Login(auth, user, passwordHex);
        } else {
            Say("unknown " + command);
        }
    }
    auth->Release();
    return 0;
}
