// The texts a mail connection writes itself: the first command that names
// the mail server, and the reply a client reads when its connection cannot
// go through, in its own protocol's form.

#include "client/proxy/MailErrorReply.h"
#include "client/proxy/MailHostCommand.h"

#include <gtest/gtest.h>

namespace {

// The same indexes that the relay factories in MailTestSupport.cpp pass for the two protocols.
constexpr int kPOP3 = 1;
constexpr int kSMTP = 2;

// A host with a CR or LF would end the line early and let the rest, such as "RCPT TO:", pass as a
// command of its own. Tab, DEL and an empty host are refused as well. QF appears in the POP3 form
// alone, and an IPv6 address goes in without brackets.
TEST(MailHostCommand, NamesTheServerOrRefusesAHostThatWouldSplitTheLine) {
    struct Case {
        int iServerIndex;
        const char* host;
        DWORD dwPort;
        const char* command; // nullptr: refused
    } cases[] = {
        {kPOP3, "mail.example", 110, "HOST: mail.example: 110; QF = 100\r\n"},
        {kSMTP, "mail.example", 25, "HOST: mail.example: 25\r\n"},
        {kSMTP, "::1", 2525, "HOST: ::1: 2525\r\n"},
        {kSMTP, "mail.example\r\nRCPT TO:<x@y>", 25, nullptr},
        {kPOP3, "mail.example\n", 110, nullptr},
        {kPOP3, "mail\t.example", 110, nullptr},
        {kSMTP, "mail\x7f", 25, nullptr},
        {kSMTP, "", 25, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        CString sCommand;
        const HRESULT hr = MakeMailHostCommand(c.iServerIndex, c.host, c.dwPort, sCommand);
        // For a refused host the result code is checked, not what is left in sCommand.
        if (c.command) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(sCommand, c.command);
        } else {
            EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
        }
    }
}

// POP3 numbers the failures (470, 469) and ends with a space, CRLF and a dot line. SMTP uses 421
// 4.7.0 for each and stops at the CRLF, since a dot line would read as a further reply.
TEST(MailErrorReply, EachProtocolReadsItsOwnForm) {
    struct Case {
        HRESULT hr;
        int iServerIndex;
        const char* reply;
    } cases[] = {
        {VX_HR(0x86010003), kPOP3,
         "-ERR 470 Can't Authenticate Torlesk Server. Check User Name and Password. \r\n.\r\n"},
        {VX_HR(0x86010003), kSMTP,
         "421 4.7.0 Can't Authenticate Torlesk Server. Check User Name and Password.\r\n"},
        {VX_HR(0x86010002), kPOP3,
         "-ERR 469 Can't Authenticate Torlesk Server. Connection to Authentication Server timed out. "
         "\r\n.\r\n"},
        {VX_HR(0x86010002), kSMTP,
         "421 4.7.0 Can't Authenticate Torlesk Server. Connection to Authentication Server timed out.\r\n"},
        {VX_HR(0x86010007), kSMTP,
         "421 4.7.0 Can't Authenticate Torlesk Server. Authentication Server not configured for Accelerator "
         "Server.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(MailErrorReply(c.hr, c.iServerIndex), c.reply);
    }
}

TEST(MailErrorReply, AnyOtherFailureIsOneLineInEitherForm) {
    const CString sPOP3 = MailErrorReply(E_FAIL, kPOP3);
    // A match at position 0 tests the prefix; the facility text after it is left open.
    EXPECT_EQ(sPOP3.str().rfind("-ERR 471 ERROR CODE: 0x80004005; FACILITY: ", 0), 0u) << sPOP3.str();
    // The ending "\r\n.\r\n" has five characters, so the first line break must be at size - 5.
    EXPECT_EQ(sPOP3.str().find_first_of("\r\n"), sPOP3.str().size() - 5) << "one line, then the terminator";

    const CString sSMTP = MailErrorReply(E_FAIL, kSMTP);
    EXPECT_EQ(sSMTP.str().rfind("421 4.7.0 ERROR CODE: 0x80004005; FACILITY: ", 0), 0u) << sSMTP.str();
    EXPECT_EQ(sSMTP.str().find_first_of("\r\n"), sSMTP.str().size() - 2) << "one line, no POP3 terminator";
}

} // namespace
