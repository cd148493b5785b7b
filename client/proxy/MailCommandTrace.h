#pragma once

// The mail trace's line for a client command: its protocol, its number in
// the session and its command code's name, never the line itself. A line
// may be a password (PASS), carry credentials (AUTH PLAIN with its initial
// response) or be a SASL response, which has no verb at all: its whole text
// would be taken for one.

#include <platform/types.h>

// dwProtocol: VPMAIL_PROTOCOL_POP3 or VPMAIL_PROTOCOL_SMTP; dwCode: VPMAIL_CMD_*.
void TraceMailCommand(DWORD dwProtocol, DWORD dwSequence, DWORD dwCode);

// The name of a command code ("RETR"), "?" for one without a name.
const char* MailCommandName(DWORD dwCode);
