#pragma once

// The reply that a mail client reads when its connection cannot go through
// the accelerator server: a login answer of the authentication server, or any
// other failure with its code, facility, name and description.
//
// A POP3 client reads it as "-ERR <number> <text>" ending with the POP3
// multi-line terminator. An SMTP client does not understand that form: it
// reads "421 4.7.0 <text>", an answer that tells it the service is closing
// the connection. The texts of the description come from the system and may
// hold line ends: they are made blanks, so either reply stays one line.

#include <platform/cstring.h>
#include <platform/errors.h>

// iServerIndex: 1 POP3, 2 SMTP (the proxy's protocol indexes).
CString MailErrorReply(HRESULT hr, int iServerIndex);
