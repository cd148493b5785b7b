/*
 * Turns a mail client's command line into a numeric code. VerbOf cuts out the first word in upper
 * case, and the SMTP or POP3 function looks it up in its own table; ArgumentOf gives the rest of
 * the line. The look-up compares exactly, so a verb in lower case is not found.
 */
#include "plugins/mail/CommandCodes.h"

#include "interfaces/IVPMailStream.h"
#include "plugins/mail/Text.h"

#include <utility>

namespace vxmail {

namespace {

template <size_t N> DWORD Find(const std::pair<std::string_view, DWORD> (&table)[N], std::string_view verb) {
    for (const auto& [name, code] : table)
        if (name == verb)
            return code;
    return VPMAIL_CMD_UNKNOWN;
}

} // namespace

// The result points into buffer, which must outlive it and stay unchanged. "mail FROM:<a>" gives
// "MAIL"; an empty line gives an empty verb, which the tables do not know.
std::string_view VerbOf(std::string_view line, std::string& buffer) {
    line = Trim(line);
    buffer = ToUpper(line.substr(0, line.find_first_of(" \t")));
    return buffer;
}

std::string_view ArgumentOf(std::string_view line) {
    line = Trim(line);
    const size_t space = line.find_first_of(" \t");
    // A verb alone, such as "QUIT", has an empty argument.
    return space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
}

// A verb of the other protocol, such as USER, gives VPMAIL_CMD_UNKNOWN.
DWORD SmtpCommandCode(std::string_view verb) {
    static constexpr std::pair<std::string_view, DWORD> kTable[] = {
        {"HELO", VPMAIL_CMD_HELO}, {"MAIL", VPMAIL_CMD_MAIL}, {"RCPT", VPMAIL_CMD_RCPT},
        {"DATA", VPMAIL_CMD_DATA}, {"RSET", VPMAIL_CMD_RSET}, {"NOOP", VPMAIL_CMD_NOOP},
        {"QUIT", VPMAIL_CMD_QUIT}, {"VRFY", VPMAIL_CMD_VRFY}, {"EXPN", VPMAIL_CMD_EXPN},
        {"HELP", VPMAIL_CMD_HELP}, {"AUTH", VPMAIL_CMD_AUTH}, {"STARTTLS", VPMAIL_CMD_STARTTLS},
        {"EHLO", VPMAIL_CMD_EHLO}};
    return Find(kTable, verb);
}

DWORD Pop3CommandCode(std::string_view verb) {
    static constexpr std::pair<std::string_view, DWORD> kTable[] = {
        {"USER", VPMAIL_CMD_USER}, {"PASS", VPMAIL_CMD_PASS}, {"STAT", VPMAIL_CMD_STAT},
        {"LIST", VPMAIL_CMD_LIST}, {"RETR", VPMAIL_CMD_RETR}, {"DELE", VPMAIL_CMD_DELE},
        {"NOOP", VPMAIL_CMD_NOOP}, {"RSET", VPMAIL_CMD_RSET}, {"QUIT", VPMAIL_CMD_QUIT},
        {"TOP", VPMAIL_CMD_TOP},   {"UIDL", VPMAIL_CMD_UIDL}, {"APOP", VPMAIL_CMD_APOP},
        {"CAPA", VPMAIL_CMD_CAPA}, {"AUTH", VPMAIL_CMD_AUTH}, {"STLS", VPMAIL_CMD_STLS}};
    return Find(kTable, verb);
}

} // namespace vxmail
