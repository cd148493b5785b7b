/*
 * Looks up codes in four fixed tables, one for each facility with its own codes, and writes a name
 * and a description into the caller's strings. The tables share one entry type and one search, but
 * use the name differently: socket names are format strings, HTTP names come from the status
 * class, and the compression and service controller names are copied as they stand. A code without
 * an entry still gets a name that shows its number, with an empty description.
 */
#include "runtime/FacilityErrorTexts.h"

#include <algorithm>
#include <span>

namespace {

// One row of a table. The description is never null in these tables, only empty where there is
// nothing to add. The name is null throughout the HTTP table, so that table must not be passed to
// DescribeFromTable.
struct CodeTexts {
    int iCode;
    const char* pszName;
    const char* pszDescription;
};

// A linear search, so rows may stand in any order; if a code were listed twice, the first row
// would win. The result points into a constant table and stays valid for the life of the program.
const CodeTexts* FindCode(std::span<const CodeTexts> table, int iCode) {
    const auto it =
        std::find_if(table.begin(), table.end(), [iCode](const CodeTexts& e) { return e.iCode == iCode; });
    return it == table.end() ? nullptr : &*it;
}

// Names are formats that may take the code.
constexpr CodeTexts kWinSock[] = {
    {7, "Can not connect to remote host.", "No active network connections."},
    {10060, "Connection timed out ( %i ).",
     "A connection attempt failed because the connected party did not properly respond after a period of "
     "time, "
     "or the established connection failed because the connected host has failed to respond."},
    {10061, "Connection refused ( %i ).",
     "No connection could be made because the target machine actively refused it. This usually results from "
     "trying to connect to a service that is inactive on the foreign host; one with no server application "
     "running."},
    {10065, "No route to host ( %i ).",
     "A socket operation was attempted to an unreachable host. Check your modem or network card."},
    {11001, "Host not found ( %i ).",
     "No such host is known. The name is not an official host name or alias, or it cannot be found in the "
     "database(s) being queried. This error may also be returned for protocol and service queries, and means "
     "that the specified name could not be found in the relevant database."},
};

// Only descriptions: the name comes from the status class.
constexpr CodeTexts kHttpStatus[] = {
    {100, nullptr, "Continue."},
    {101, nullptr, "Switching Protocols."},
    {200, nullptr, "OK."},
    {201, nullptr, "Created."},
    {202, nullptr, "Accepted."},
    {203, nullptr, "Non-Authoritative Information."},
    {204, nullptr, "No Content."},
    {205, nullptr, "Reset Content."},
    {206, nullptr, "Partial Content."},
    {300, nullptr, "Multiple Choices."},
    {301, nullptr, "Moved Permanently."},
    {302, nullptr, "Found."},
    {303, nullptr, "See Other."},
    {304, nullptr, "Not Modified."},
    {305, nullptr, "Use Proxy."},
    {306, nullptr, "(Unused)."},
    {307, nullptr, "Temporary Redirect."},
    {400, nullptr, "Bad Request."},
    {401, nullptr, "Unauthorized.\nCheck Service Controller host name and port."},
    {402, nullptr, "Payment Required."},
    {403, nullptr, "Forbidden."},
    {404, nullptr, "Object not Found.\nCheck Service Controller host name and port."},
    {405, nullptr, "Method Not Allowed."},
    {406, nullptr, "Not Acceptable."},
    {407, nullptr, "Proxy Authentication Required."},
    {408, nullptr, "Request Timeout."},
    {409, nullptr, "Conflict."},
    {410, nullptr, "Gone."},
    {411, nullptr, "Length Required."},
    {412, nullptr, "Precondition Failed."},
    {413, nullptr, "Request Entity Too Large."},
    {414, nullptr, "Request-URI Too Long."},
    {415, nullptr, "Unsupported Media Type."},
    {416, nullptr, "Requested Range Not Satisfiable."},
    {417, nullptr, "Expectation Failed."},
    {425, nullptr, "Unable to connect with remote host.\nCheck Service Controller host name and port."},
    {430, nullptr, "Unable to resolve name.\nCheck Service Controller host name and port."},
    {500, nullptr, "Internal Server Error."},
    {501, nullptr, "Not Implemented."},
    {502, nullptr, "Bad Gateway."},
    {503, nullptr, "Service Unavailable."},
    {504, nullptr, "Gateway Timeout."},
    {505, nullptr, "HTTP Version Not Supported."},
};

// Name formats by class digit; index 0 serves every other digit.
constexpr const char* kHttpClassNames[] = {"HTTP code: %i",  "Informational %i", "Successful %i",
                                           "Redirection %i", "Client Error %i",  "Server Error %i"};

// The whole text of these entries is in the name, so callers get an empty description for every
// compression code, known or not.
constexpr CodeTexts kCompression[] = {
    {5, "There are not enough data to reconstruct image.", ""},
    {6, "Recent image is correct.", ""},
    {7, "No more images.", ""},
    {8, "Unsupported compression method for this operation.", ""},
    {9, "Internal error.", ""},
    {10, "I/O error.", ""},
    {11, "Input data is bad or corrupted.", ""},
    {12, "Undefined or new output data type.", ""},
    {13, "Undefined or new output mode.", ""},
    {14, "Incompatible output mode under current circumstances.", ""},
    {15, "Incompatible output data type under current circumstances.", ""},
};

// Keyed by the code with bit 0x80 removed, so a row with a key that has this bit set could never
// be found. Codes 22 to 31 have no row and take the fallback name.
constexpr CodeTexts kServiceController[] = {
    {5, "Invalid answer received from Authentication Server.", ""},
    {6, "Record already exist in database.", ""},
    {7, "Record not found in database.", "Check user name."},
    {8, "No access rights for requested function.", ""},
    {9, "User is already connected from a different terminal.", ""},
    {10, "No active compression servers.", ""},
    {11, "Account deactivated.", "Call customer support for further information."},
    {12, "No response from Server.", "Possible temporary server error. Retry ."},
    {13, "Invalid password.", "Check user password."},
    {14, "Invalid license or password passed to Authentication module.", ""},
    {15, "Critical software update required.",
     "Current version of client software has no compatible compression servers."},
    {16, "Incorrect Session ID.", ""},
    {17, "Unknown client version.", "Unknown for System Controller version of client software."},
    {18, "Unsupported client version.",
     "Current version of client software has no compatible compression servers and no update."},
    {19, "Timeout when trying to receive data from remote computer.",
     "Client connected to remote computer but can not receive data during timeout."},
    {20, "Timeout when trying to receive data from proxy.",
     "Client connected to proxy but cannot receive data during timeout."},
    {21, "Looking for connection . . .", "Operation pending."},
    {32, "Invalid User ID entered in 'Service Controller' tab of 'Settings' dialog.", "Check your settings."},
    {33, "Invalid User Password entered in 'Service Controller' tab of 'Settings' dialog.",
     "Check your settings."},
    {34, "Invalid Service Controller Name/IP entered in 'Service Controller' tab of 'Settings' dialog.",
     "Check your settings."},
    {35, "Invalid Service Controller Port entered in 'Service Controller' tab of 'Settings' dialog.",
     "Check your settings."},
    {36, "Invalid Proxy Server Name/IP Address entered in 'Service Controller' tab of 'Settings' dialog.",
     "Check your settings."},
    {37, "Invalid Proxy Port entered in 'Service Controller' tab of 'Settings' dialog.",
     "Check your settings."},
};

// Fills the texts of a table entry, or the "unknown" name with the code.
void DescribeFromTable(std::span<const CodeTexts> table, int iLookup, int iShown, CString& strName,
                       CString& strDescription) {
    // The lookup code and the shown code are separate so that the fallback can report the code as
    // it arrived, even when the search used a reduced one. A found name is assigned, not
    // formatted, so a %i in these tables would appear literally.
    if (const CodeTexts* e = FindCode(table, iLookup)) {
        strName = e->pszName;
        strDescription = e->pszDescription;
    } else {
        strName.Format("Unknown or new error %i.", iShown);
        strDescription.Empty();
    }
}

} // namespace

// The name goes through Format with the code as its only argument: 10061 becomes "Connection
// refused ( 10061 ).", while the entry for 7 has no placeholder and ignores it. A new name may use
// at most one %i, and a literal percent sign must be doubled. A code without an entry, such as
// 10054, gives "Error code: 10054".
void DescribeWinSockError(int iCode, CString& strName, CString& strDescription) {
    if (const CodeTexts* e = FindCode(kWinSock, iCode)) {
        strName.Format(e->pszName, iCode);
        strDescription = e->pszDescription;
    } else {
        strName.Format("Error code: %i", iCode);
        strDescription.Empty();
    }
}

// Name and description are found independently. Status 404 with digit 4 gives "Client Error 404"
// and the text of its row; status 418 has no row, so it gives "Client Error 418" and an empty
// description.
void DescribeHttpStatus(int iStatus, int iClassDigit, CString& strName, CString& strDescription) {
    // The digit comes from four bits of the code and can reach 15, while the name array has six
    // elements. Anything outside 1 to 5 is sent to index 0: status 604 with digit 6 becomes "HTTP
    // code: 604".
    const bool bKnownClass = iClassDigit >= 1 && iClassDigit <= 5;
    strName.Format(kHttpClassNames[bKnownClass ? iClassDigit : 0], iStatus);
    const CodeTexts* e = FindCode(kHttpStatus, iStatus);
    strDescription = e ? e->pszDescription : "";
}

// Lookup and shown code are the same here, as no bits are removed.
void DescribeCompressionError(int iCode, CString& strName, CString& strDescription) {
    DescribeFromTable(kCompression, iCode, iCode, strName, strDescription);
}

// Code 0x87 (135) is looked up as 7 and gives "Record not found in database."; code 0xFF (255) is
// looked up as 127, finds no row and gives "Unknown or new error 255.", with the bit still in the
// number.
void DescribeServiceControllerError(int iCode, CString& strName, CString& strDescription) {
    // Bit 0x80 carries no meaning for these codes.
    DescribeFromTable(kServiceController, iCode & ~0x80, iCode, strName, strDescription);
}
