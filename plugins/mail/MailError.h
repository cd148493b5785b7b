#pragma once

// Failures of the processors, thrown inside and returned as HRESULTs at the
// interface. After one, the processor answers every call with it: the
// session is over.

#include <platform/com.h>

namespace vxmail {

// A client command line longer than the protocol allows.
inline constexpr HRESULT VXMAIL_E_COMMANDTOOLONG = static_cast<HRESULT>(0x80040601);
// A server reply or status line longer than the protocol allows.
inline constexpr HRESULT VXMAIL_E_REPLYTOOLONG = static_cast<HRESULT>(0x80040602);
// The client sent too much before the server answered DATA.
inline constexpr HRESULT VXMAIL_E_TOOMUCHAHEAD = static_cast<HRESULT>(0x80040603);

struct MailError {
    HRESULT hr;
};

} // namespace vxmail
