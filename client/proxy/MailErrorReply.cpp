#include "client/proxy/MailErrorReply.h"

#include "runtime/DescribeError.h"

namespace {

// Line ends and other control characters become blanks; blanks at the ends go.
CString OneLine(const CString& sText) {
    std::string line;
    for (char ch : sText.str())
        line += static_cast<unsigned char>(ch) < 0x20 ? ' ' : ch;
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos)
        return CString();
    return CString(line.substr(first, line.find_last_not_of(' ') - first + 1));
}

} // namespace

CString MailErrorReply(HRESULT hr) {
    switch (static_cast<DWORD>(hr)) {
    case 0x86010003:
        return "-ERR 470 Can't Authenticate Torlesk Server. Check User Name and Password. \r\n.\r\n";
    case 0x86010002:
        return "-ERR 469 Can't Authenticate Torlesk Server. Connection to Authentication Server timed out. "
               "\r\n.\r\n";
    case 0x86010007:
        return "-ERR 471 Can't Authenticate Torlesk Server. Authentication Server not configured for "
               "Accelerator Server. \r\n.\r\n";
    default:
        break;
    }
    CString sFacility, sName, sDescription;
    DescribeError(hr, sFacility, sName, sDescription);
    CString sReply;
    sReply.Format("-ERR 471 ERROR CODE: 0x%x; FACILITY: %s; ERROR NAME: %s; DESCRIPTION: %s \r\n.\r\n",
                  static_cast<unsigned>(hr), OneLine(sFacility).GetString(), OneLine(sName).GetString(),
                  OneLine(sDescription).GetString());
    return sReply;
}
