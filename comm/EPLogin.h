#pragma once

// The login of a link: the request the client sends on channel 0, the reply
// status the server answers with, and the login states and results they give.

#include "comm/AdvBuf.h"

#include <platform/errors.h>

#include <optional>

enum enLoginState : LONG {
    LS_LOGGED_IN = 1, // also: no login needed (a new link starts here)
    LS_TIMEOUT = 2,   // the authentication server did not answer in time
    LS_BAD_USER = 3,  // wrong user name or password
    LS_PENDING = 5,   // request sent, reply awaited
    LS_NOT_CONFIGURED = 7,
    LS_REFUSED = 8,
};

// Logged in, or a channel added to a link that is up.
inline constexpr HRESULT VP_S_LOGGEDIN = VX_HR(0x06010001);
// A refused login is VP_E_LOGIN | the login state.
inline constexpr HRESULT VP_E_LOGIN = VX_HR(0x86010000);
// No reply came: the link ended first, or the wait for it ran out.
inline constexpr HRESULT VP_E_LOGIN_NO_REPLY = VX_HR(0x86010000 | LS_PENDING);
inline constexpr HRESULT VP_E_LOGIN_CANCELLED = VX_HR(0x86010009);

// The login request: header (channel 0, type EP_AUTH_REQ, the total size in
// words 3 and 4), then the user name's length, the name, a 0 byte, the
// password's length (unaligned), the password and a 0 byte. Empty when the
// memory cannot be had.
CAdvBuf BuildAuthRequest(const char* pszUserName, const char* pszPassword);

// The status of a login reply of cbSize bytes, or none when the reply is too
// short to hold one.
std::optional<DWORD> ParseAuthReply(const CAdvBuf& packet, DWORD cbSize);

// The login state that a reply status gives.
enLoginState LoginStateFromStatus(DWORD dwStatus);
