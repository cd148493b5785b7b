/*
 * Builds the reply in two steps: the error code is turned into a number and a text, then the
 * server index picks the protocol's form. Three login failures have fixed texts; other codes are
 * described through DescribeError, and each part is made a single line before it is put in.
 */
#include "client/proxy/MailErrorReply.h"

#include "runtime/DescribeError.h"

namespace {

constexpr int kSMTPIndex = 2;

// Line ends and other control characters become blanks; blanks at the ends go.
CString OneLine(const CString& sText) {
    std::string line;
    // Without the cast, bytes from 0x80 up could be negative and would be blanked as control
    // characters.
    for (char ch : sText.str())
        line += static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return CString();
    // "Access denied.\r\n" becomes "Access denied."; text of nothing but blanks has already
    // returned empty.
    return CString(line.substr(first, line.find_last_not_of(' ') - first + 1));
}

struct SReply {
    const char* pszNumber;
    CString sText;
};

// The number appears only in the POP3 form. Codes without a case here share 471 with 0x86010007,
// so only the text tells them apart.
SReply ReplyFor(HRESULT hr) {
    switch (static_cast<DWORD>(hr)) {
    case 0x86010003:
        return {"470", "Can't Authenticate Torlesk Server. Check User Name and Password."};
    case 0x86010002:
        return {"469", "Can't Authenticate Torlesk Server. Connection to Authentication Server timed out."};
    case 0x86010007:
        return {"471", "Can't Authenticate Torlesk Server. Authentication Server not configured for "
                       "Accelerator Server."};
    default:
        break;
    }
    CString sFacility, sName, sDescription;
    DescribeError(hr, sFacility, sName, sDescription);
    CString sText;
    // The temporaries from OneLine live until the end of this statement, so their pointers stay
    // valid while Format reads them.
    sText.Format("ERROR CODE: 0x%x; FACILITY: %s; ERROR NAME: %s; DESCRIPTION: %s", static_cast<unsigned>(hr),
                 OneLine(sFacility).GetString(), OneLine(sName).GetString(),
                 OneLine(sDescription).GetString());
    return {"471", sText};
}

} // namespace

CString MailErrorReply(HRESULT hr, int iServerIndex) {
    const SReply reply = ReplyFor(hr);
    CString sReply;
    // Any index other than 2 gets the POP3 form.
    if (iServerIndex == kSMTPIndex)
        sReply.Format("421 4.7.0 %s\r\n", reply.sText.GetString());
    else
        sReply.Format("-ERR %s %s \r\n.\r\n", reply.pszNumber, reply.sText.GetString());
    return sReply;
}
