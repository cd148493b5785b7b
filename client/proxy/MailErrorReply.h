#pragma once

// The "-ERR" line that a mail client reads when its connection cannot go
// through the accelerator server: a login answer of the authentication
// server, or any other failure with its code, facility, name and
// description. Every reply ends with the POP3 multi-line terminator, for
// SMTP clients too. The texts of the description come from the system and
// may hold line ends: they are made blanks, so the reply stays one line.

#include <platform/cstring.h>
#include <platform/errors.h>

CString MailErrorReply(HRESULT hr);
