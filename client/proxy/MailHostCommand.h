#pragma once

// The first command on a mail channel, which names the real mail server of
// the port mapping to the accelerator server: "HOST: <host>: <port>\r\n"
// (SMTP) or "HOST: <host>: <port>; QF = 100\r\n" (POP3, whatever the mail
// quality factor). The host comes from the registry: a line end in it would
// end the command early and make the rest of the host a command of its own
// on the mail server's session, so a host with a control character in it is
// refused.

#include <platform/cstring.h>
#include <platform/errors.h>

// iServerIndex: 1 POP3, 2 SMTP. S_OK and the line, or
// HRESULT_FROM_WIN32(ERROR_INVALID_DATA) for an empty host or one that holds
// a control character.
HRESULT MakeMailHostCommand(int iServerIndex, const CString& sHost, DWORD dwPort, CString& sCommand);
