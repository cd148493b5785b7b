/*
 * Turns the two parameters of a status message into one line of text: wParam yields the kind and
 * the protocol index, lParam the error code. When either lookup gives null, both raw values are
 * shown in hex instead.
 */
#include "tools/vxproxy/NoticeText.h"

#include "client/proxy/StatusNotice.h"

#include <cstdio>

namespace vxproxy {

namespace {

const char* KindName(int kind) {
    switch (kind) {
    case VP_STATUS_ENDED:
        return "ended";
    case VP_STATUS_STARTED:
        return "started";
    case VP_STATUS_ERROR:
        return "error";
    case VP_STATUS_ACTIVITY:
        return "activity";
    }
    return nullptr;
}

const char* ProtocolName(int index) {
    static const char* const kNames[] = {"http", "pop3", "smtp"};
    return index >= 0 && index < 3 ? kNames[index] : nullptr;
}

std::string Hex(DWORD value) {
    // "0x", eight digits and the NUL take 11 of the 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

} // namespace

std::string NoticeText(WPARAM wParam, LPARAM lParam) {
    const char* kind = KindName(StatusKind(wParam));
    const char* protocol = ProtocolName(StatusServerIndex(wParam));
    // Keeps the low 32 bits, so a sign-extended HRESULT still prints as eight digits.
    const DWORD hr = static_cast<DWORD>(lParam);
    if (!kind || !protocol)
        return "notice: unknown " + Hex(static_cast<DWORD>(wParam)) + " " + Hex(hr);
    std::string text = std::string("notice: ") + kind + " " + protocol;
    if (StatusKind(wParam) == VP_STATUS_ERROR)
        text += " " + Hex(hr);
    return text;
}

} // namespace vxproxy
