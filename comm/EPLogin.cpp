/*
 * Builds the login request as one flat packet and turns the server's reply into a login state. A
 * reply goes through ParseAuthReply for its raw status, then through LoginStateFromStatus.
 */
#include "comm/EPLogin.h"

#include <cstring>

namespace {

constexpr DWORD kStatusOffset = EP_HEADER_SIZE;

// Copies bytewise because the password's length can fall on an unaligned address.
void PutDword(BYTE* p, DWORD value) {
    std::memcpy(p, &value, sizeof(value));
}

} // namespace

CAdvBuf BuildAuthRequest(const char* pszUserName, const char* pszPassword) {
    pszUserName = pszUserName ? pszUserName : "";
    pszPassword = pszPassword ? pszPassword : "";
    const DWORD lu = static_cast<DWORD>(std::strlen(pszUserName));
    const DWORD lp = static_cast<DWORD>(std::strlen(pszPassword));
    // For a 2-byte name and a 3-byte password this is 28 + 4 + 2 + 1 + 4 + 3 + 1 = 43. The two 0
    // bytes are not written below; they come from the zeroed buffer.
    const DWORD total = EP_HEADER_SIZE + 4 + lu + 1 + 4 + lp + 1;
    CAdvBuf request = CAdvBuf::Allocate(total);
    if (!request)
        return request;
    EPBuf* pHeader = request.Header();
    pHeader->_index = 0;
    pHeader->_hdrsize = EP_HEADER_SIZE;
    pHeader->_size = total;
    pHeader->_count = total;
    pHeader->_type = EP_AUTH_REQ;
    BYTE* p = request.Body();
    PutDword(p, lu);
    std::memcpy(p + 4, pszUserName, lu);
    PutDword(p + 4 + lu + 1, lp);
    std::memcpy(p + 4 + lu + 1 + 4, pszPassword, lp);
    return request;
}

std::optional<DWORD> ParseAuthReply(const CAdvBuf& packet, DWORD cbSize) {
    if (cbSize < kStatusOffset + 4 || packet.Capacity() < kStatusOffset + 4)
        return std::nullopt;
    DWORD dwStatus = 0;
    std::memcpy(&dwStatus, packet.Data() + kStatusOffset, sizeof(dwStatus));
    return dwStatus;
}

enLoginState LoginStateFromStatus(DWORD dwStatus) {
    switch (dwStatus) {
    case 1:
        return LS_LOGGED_IN;
    case 2:
        return LS_TIMEOUT;
    case 5:
        return LS_NOT_CONFIGURED;
    case 6:
        return LS_REFUSED;
    // Any status not listed, 0 included, counts as a bad user.
    default:
        return LS_BAD_USER;
    }
}
