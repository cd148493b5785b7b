/*
 * Checks DescribeError by comparing its facility, name and description texts with tables of
 * expected ones. Each row is a Case: ExpectDescribed turns its number into an HRESULT, lets
 * Describe run the function over strings that already hold text, and compares the results. A row
 * without a description expects the text that FormatMessageA gives for the same code, so the
 * system's wording is not repeated here. The last two tests need no table of codes: they tie the
 * function to the calling thread's last error, as the source of an HRESULT and as a value that
 * must survive the call.
 */
#include "runtime/DescribeError.h"
#include "runtime/WinErrorException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The system's own text for an HRESULT, as the describer must report it.
std::string SystemText(HRESULT hr) {
    char sz[1024];
    // FORMAT_MESSAGE_IGNORE_INSERTS leaves marks such as %1 in the text, since no arguments are
    // passed for them. The return value is the length without the NUL, and 0 when there is no
    // text, so an unknown code gives an empty string.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(hr), 0, sz, sizeof sz, nullptr);
    return std::string(sz, n);
}

struct Described {
    CString strFacility, strName, strDescription;
};

Described Describe(HRESULT hr) {
    // Stale texts show whether the describer replaces rather than appends.
    Described d{"stale", "stale", "stale"};
    DescribeError(hr, d.strFacility, d.strName, d.strDescription);
    return d;
}

// The code is unsigned because HRESULT is signed: a literal such as 0x80004005 in a braced row
// would otherwise be a narrowing conversion, which does not compile.
struct Case {
    uint32_t hr;
    const char* facility;
    const char* name;
    const char* description; // nullptr: the system's text, which must exist
};

// Uses EXPECT checks, so one wrong row does not hide the rows after it, and prints the code in hex
// with each failure to tell which row it was.
void ExpectDescribed(const Case& c) {
    const HRESULT hr = VX_HR(c.hr);
    const Described d = Describe(hr);
    EXPECT_EQ(d.strFacility.str(), c.facility) << std::hex << c.hr;
    EXPECT_EQ(d.strName.str(), c.name) << std::hex << c.hr;
    if (c.description) {
        EXPECT_EQ(d.strDescription.str(), c.description) << std::hex << c.hr;
    } else {
        // Without this check a code unknown to the system would pass, because both texts would be
        // empty and therefore equal.
        EXPECT_FALSE(d.strDescription.IsEmpty()) << std::hex << c.hr;
        EXPECT_EQ(d.strDescription.str(), SystemText(hr)) << std::hex << c.hr;
    }
}

// Two texts that end with the advice to check the controller's address.
constexpr const char* kNotFoundText = "Object not Found.\nCheck Service Controller host name and port.";
constexpr const char* kNoConnectText =
    "Unable to connect with remote host.\nCheck Service Controller host name and port.";

} // namespace

// The hex digits of the code are taken as decimal digits, each weighted by its place: 0x404 reads
// as 404, and 0x1F4 as 1 * 100 + 15 * 10 + 4 = 254. The hundreds digit selects the class name, and
// outside 1 to 5 the name is just "HTTP code:" with the number. The last row shows that the
// severity bit changes nothing.
TEST(DescribeError, HttpStatusDigitsAreReadAsDecimal) {
    const Case cases[] = {
        {0x82000404, "HTTP", "Client Error 404", kNotFoundText},
        {0x820001F4, "HTTP", "Informational 254", ""}, // digits 1, F, 4
        {0x82000200, "HTTP", "Successful 200", "OK."},
        {0x82000307, "HTTP", "Redirection 307", "Temporary Redirect."},
        {0x82000425, "HTTP", "Client Error 425", kNoConnectText},
        {0x82000505, "HTTP", "Server Error 505", "HTTP Version Not Supported."},
        {0x82000599, "HTTP", "Server Error 599", ""},
        {0x82000099, "HTTP", "HTTP code: 99", ""},
        {0x82000A00, "HTTP", "HTTP code: 1000", ""}, // class digit 10
        {0x02000200, "HTTP", "Successful 200", "OK."},
    };
    for (const auto& c : cases)
        ExpectDescribed(c);
}

// Here the low word is a plain number, unlike the HTTP digits: 0x274C is 10060. Codes without a
// text of their own, such as 0x2746, get "Error code:" with the decimal number and an empty
// description.
TEST(DescribeError, WinSockCodesOfTheCommunicationLibrary) {
    const Case cases[] = {
        {0x83E80000, "WinSock", "Error code: 0", ""},
        {0x83E8274C, "WinSock", "Connection timed out ( 10060 ).",
         "A connection attempt failed because the connected party did not properly respond after a period of "
         "time, or the established connection failed because the connected host has failed to respond."},
        {0x83E8274D, "WinSock", "Connection refused ( 10061 ).",
         "No connection could be made because the target machine actively refused it. This usually results "
         "from "
         "trying to connect to a service that is inactive on the foreign host; one with no server "
         "application "
         "running."},
        {0x83E82751, "WinSock", "No route to host ( 10065 ).",
         "A socket operation was attempted to an unreachable host. Check your modem or network card."},
        {0x83E82AF9, "WinSock", "Host not found ( 11001 ).",
         "No such host is known. The name is not an official host name or alias, or it cannot be found in "
         "the "
         "database(s) being queried. This error may also be returned for protocol and service queries, and "
         "means "
         "that the specified name could not be found in the relevant database."},
        {0x83E80007, "WinSock", "Can not connect to remote host.", "No active network connections."},
        {0x83E82746, "WinSock", "Error code: 10054", ""},
        {0x03E80005, "WinSock", "Error code: 5", ""},
    };
    for (const auto& c : cases)
        ExpectDescribed(c);
}

// The lookup drops bit 0x80, so 0x85 finds the text of 5. The fallback text must use the code
// before that step: 0x99 is shown as 153, not as 25.
TEST(DescribeError, ServiceControllerIgnoresBit0x80) {
    const Case cases[] = {
        {0x86000005, "Service Controller", "Invalid answer received from Authentication Server.", ""},
        {0x86000085, "Service Controller", "Invalid answer received from Authentication Server.", ""},
        {0x86000007, "Service Controller", "Record not found in database.", "Check user name."},
        {0x86000087, "Service Controller", "Record not found in database.", "Check user name."},
        {0x8600000C, "Service Controller", "No response from Server.",
         "Possible temporary server error. Retry ."},
        {0x86000015, "Service Controller", "Looking for connection . . .", "Operation pending."},
        {0x86000025, "Service Controller",
         "Invalid Proxy Port entered in 'Service Controller' tab of 'Settings' dialog.",
         "Check your settings."},
        // Unknown codes are shown as passed, bit 0x80 included.
        {0x86000099, "Service Controller", "Unknown or new error 153.", ""},
        {0x86000016, "Service Controller", "Unknown or new error 22.", ""},
        {0x86000004, "Service Controller", "Unknown or new error 4.", ""},
    };
    for (const auto& c : cases)
        ExpectDescribed(c);
}

// Bit 0x80 counts in this facility: 0x85 is unknown and shown as 133, although 5 has a text. The
// codes 4 and 16 lie just outside the known ones tested here, 5 to 15.
TEST(DescribeError, CompressionCodes) {
    const Case cases[] = {
        {0x85010005, "Compression", "There are not enough data to reconstruct image.", ""},
        {0x8501000B, "Compression", "Input data is bad or corrupted.", ""},
        {0x8501000F, "Compression", "Incompatible output data type under current circumstances.", ""},
        {0x85010004, "Compression", "Unknown or new error 4.", ""},
        {0x85010010, "Compression", "Unknown or new error 16.", ""},
        {0x85010085, "Compression", "Unknown or new error 133.", ""},
    };
    for (const auto& c : cases)
        ExpectDescribed(c);
}

// The name and the description are looked up independently, so either can be missing without the
// other. A code that the HRESULT table lacks is searched by its low word among the Win32 names:
// 0x80070002 gives the name of error 2, and 0x800717E6 that of 6118, the last entry. Success codes
// such as 0x00040100 are named too.
TEST(DescribeError, StandardFacilitiesUseTheNameTablesAndTheSystemText) {
    const Case cases[] = {
        {0x00000000, "FACILITY_NULL", "S_OK", nullptr},
        {0x80004005, "FACILITY_NULL", "E_FAIL", nullptr},
        {0x8000FFFF, "FACILITY_NULL", "E_UNEXPECTED", nullptr},
        // The HRESULT table is searched before the Win32 table.
        {0x80070005, "FACILITY_WIN32", "E_ACCESSDENIED", nullptr},
        {0x80070057, "FACILITY_WIN32", "E_INVALIDARG", nullptr},
        {0x80070002, "FACILITY_WIN32", "ERROR_FILE_NOT_FOUND", nullptr},
        {0x80070102, "FACILITY_WIN32", "WAIT_TIMEOUT", nullptr},
        {0x800705B4, "FACILITY_WIN32", "ERROR_TIMEOUT", nullptr},
        {0x800706BA, "FACILITY_WIN32", "RPC_S_SERVER_UNAVAILABLE", ""}, // the system has no text
        {0x800717E6, "FACILITY_WIN32", "ERROR_NO_BROWSER_SERVERS_FOUND", ""},
        // Windows Sockets numbers have no Win32 names, but the system has their text.
        {0x8007274C, "FACILITY_WIN32", "Unknown or new error", nullptr},
        {0x80030002, "FACILITY_STORAGE", "STG_E_FILENOTFOUND", nullptr},
        {0x80040154, "FACILITY_ITF", "REGDB_E_CLASSNOTREG", nullptr},
        {0x800401F0, "FACILITY_ITF", "CO_E_NOTINITIALIZED", nullptr},
        {0x80010106, "FACILITY_RPC", "RPC_E_CHANGED_MODE", ""},
        {0x80020009, "FACILITY_DISPATCH", "DISP_E_EXCEPTION", ""},
        {0x80080005, "FACILITY_WINDOWS", "CO_E_SERVER_EXEC_FAILURE", ""},
        {0x80090020, "FACILITY_SSPI", "NTE_FAIL", ""},
        {0x800B0109, "FACILITY_CERT", "CERT_E_UNTRUSTEDROOT", ""},
        {0x00040100, "FACILITY_ITF", "DRAGDROP_S_DROP", ""},
        {0x800C0005, "FACILITY_INTERNET", "Unknown or new error", ""},
    };
    for (const auto& c : cases)
        ExpectDescribed(c);
}

// From a facility's threshold on, the name stays empty and the description points to the
// interface. The rows sit on both sides of the control threshold: 0x258 is 600 and gets the text,
// 0x257 is 599 and does not. For FACILITY_ITF the first code is 0x200, or 512.
TEST(DescribeError, InterfaceAndControlCodesWithoutEntry) {
    const char* itf =
        "This is a FACILITY_ITF error that is specific to the interface that returned this error. "
        "See the documentation of the interface that returned this error for information about this "
        "HRESULT.";
    const char* control =
        "This is a FACILITY_CONTROL error that is specific to the control's interface that "
        "returned this error. See the documentation of the interface that returned this error for "
        "information about this HRESULT.";
    const Case cases[] = {
        {0x80040201, "FACILITY_ITF", "", itf},
        {0x80040200, "FACILITY_ITF", "", itf},
        {0x8004FFFF, "FACILITY_ITF", "", itf},
        {0x80040013, "FACILITY_ITF", "Unknown or new error", ""}, // below 512
        {0x800A0258, "FACILITY_CONTROL", "", control},
        {0x800A0257, "FACILITY_CONTROL", "Unknown or new error", ""}, // below 600
    };
    for (const auto& c : cases)
        ExpectDescribed(c);
}

// The facility must match exactly. 0x8601 is one above the Service Controller's 0x8600 and gets no
// name, with or without the severity bit, and 0x800D is one above FACILITY_INTERNET.
TEST(DescribeError, FacilitiesWithoutAName) {
    const Case cases[] = {
        {0x86010003, "Unknown or new FACILITY code", "Unknown or new error", ""},
        {0x06010001, "Unknown or new FACILITY code", "Unknown or new error", ""},
        {0x80050001, "Unknown or new FACILITY code", "Unknown or new error", ""},
        {0x800D0001, "Unknown or new FACILITY code", "Unknown or new error", ""},
        {0xFFFFFFFF, "Unknown or new FACILITY code", "Unknown or new error", ""},
    };
    for (const auto& c : cases)
        ExpectDescribed(c);
}

TEST(DescribeError, DescribesTheResultOfTheLastErrorException) {
    const struct {
        DWORD dwLastError;
        const char* name;
    } cases[] = {{ERROR_SUCCESS, "E_FAIL"}, {ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND"}};
    for (const auto& c : cases) {
        // The exception's constructor reads the last error, so nothing that could change it may
        // come between these two statements. A value of 0 becomes E_FAIL, while 2 becomes
        // 0x80070002 and is described by its Win32 name.
        SetLastError(c.dwLastError);
        const CWinErrorException e("CreateFileA");
        EXPECT_EQ(Describe(e.m_hr).strName.str(), c.name);
    }
}

TEST(DescribeError, KeepsTheCallersLastError) {
    SetLastError(ERROR_BROKEN_PIPE);
    // A failed FormatMessageA sets the last error itself, so this code would expose a describer
    // that does not put the caller's value back.
    Describe(VX_HR(0x80071234)); // the system has no text for it
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BROKEN_PIPE));
}
