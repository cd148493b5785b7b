/*
 * Checks the host first and only then formats the command, so a refused host leaves sCommand as it
 * was.
 */
#include "client/proxy/MailHostCommand.h"

#include <algorithm>

namespace {

constexpr int kPOP3Index = 1;

bool IsControl(char ch) {
    // As unsigned values, bytes above 0x7F are not taken for control characters; DEL (0x7F) is.
    const auto byte = static_cast<unsigned char>(ch);
    return byte < 0x20 || byte == 0x7F;
}

} // namespace

HRESULT MakeMailHostCommand(int iServerIndex, const CString& sHost, DWORD dwPort, CString& sCommand) {
    const std::string& host = sHost.str();
    if (host.empty() || std::any_of(host.begin(), host.end(), IsControl))
        return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
    if (iServerIndex == kPOP3Index)
        sCommand.Format("HOST: %s: %u; QF = 100\r\n", host.c_str(), static_cast<unsigned>(dwPort));
    else
        sCommand.Format("HOST: %s: %u\r\n", host.c_str(), static_cast<unsigned>(dwPort));
    return S_OK;
}
