/*
 * Turns a mail command code into its verb by searching a fixed table, and writes one trace line
 * with protocol, number and verb. Only numbers come in, so no text of the client's line can reach
 * the trace.
 */
#include "client/proxy/MailCommandTrace.h"

#include "interfaces/IVPMailStream.h"

#include <platform/trace.h>

namespace {

struct SCommandName {
    DWORD dwCode;
    const char* pszName;
};

// One table serves both protocols, so a verb they share, such as QUIT, has one entry.
// VPMAIL_CMD_UNKNOWN has its own text, distinct from the "?" for a code that is not listed.
constexpr SCommandName kNames[] = {
    {VPMAIL_CMD_HELO, "HELO"},
    {VPMAIL_CMD_MAIL, "MAIL"},
    {VPMAIL_CMD_RCPT, "RCPT"},
    {VPMAIL_CMD_DATA, "DATA"},
    {VPMAIL_CMD_RSET, "RSET"},
    {VPMAIL_CMD_NOOP, "NOOP"},
    {VPMAIL_CMD_QUIT, "QUIT"},
    {VPMAIL_CMD_VRFY, "VRFY"},
    {VPMAIL_CMD_EXPN, "EXPN"},
    {VPMAIL_CMD_HELP, "HELP"},
    {VPMAIL_CMD_AUTH, "AUTH"},
    {VPMAIL_CMD_STARTTLS, "STARTTLS"},
    {VPMAIL_CMD_EHLO, "EHLO"},
    {VPMAIL_CMD_USER, "USER"},
    {VPMAIL_CMD_PASS, "PASS"},
    {VPMAIL_CMD_STAT, "STAT"},
    {VPMAIL_CMD_LIST, "LIST"},
    {VPMAIL_CMD_RETR, "RETR"},
    {VPMAIL_CMD_DELE, "DELE"},
    {VPMAIL_CMD_TOP, "TOP"},
    {VPMAIL_CMD_UIDL, "UIDL"},
    {VPMAIL_CMD_APOP, "APOP"},
    {VPMAIL_CMD_CAPA, "CAPA"},
    {VPMAIL_CMD_STLS, "STLS"},
    {VPMAIL_CMD_UNKNOWN, "unknown or a SASL response"},
};

} // namespace

const char* MailCommandName(DWORD dwCode) {
    // The result is a string literal, which callers may keep and must not free.
    for (const SCommandName& name : kNames)
        if (name.dwCode == dwCode)
            return name.pszName;
    return "?";
}

void TraceMailCommand(DWORD dwProtocol, DWORD dwSequence, DWORD dwCode) {
    // Anything but VPMAIL_PROTOCOL_SMTP is traced as pop3.
    VX_TRACE(VxTraceMail, "%s command %u: %s", dwProtocol == VPMAIL_PROTOCOL_SMTP ? "smtp" : "pop3",
             dwSequence, MailCommandName(dwCode));
}
