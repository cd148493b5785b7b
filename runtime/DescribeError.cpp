/*
 * Splits an HRESULT into facility and code and turns the pair into three texts. Facilities with
 * this system's own codes go to their own text functions and return at once. The rest get a
 * standard facility name, then a symbolic name from the sorted name tables and a description from
 * the system's message texts. The three output strings are the only results, and each path sets
 * all of them.
 */
#include "runtime/DescribeError.h"

#include "runtime/FacilityErrorTexts.h"
#include "runtime/HResultNames.h"
#include "runtime/Win32ErrorNames.h"

namespace {

// Facilities that carry this system's own codes.
constexpr int kFacilityHttp = 0x200;
constexpr int kFacilityWinSock = 0x3E8;
constexpr int kFacilityCompression = 0x501;
constexpr int kFacilityServiceController = 0x600;

// In characters. FormatMessageA fails on a message that does not fit, which then counts as having
// no text.
constexpr DWORD kMessageBufferSize = 1024;

const char* StandardFacilityName(int iFacility) {
    switch (iFacility) {
    case FACILITY_NULL:
        return "FACILITY_NULL";
    case FACILITY_RPC:
        return "FACILITY_RPC";
    case FACILITY_DISPATCH:
        return "FACILITY_DISPATCH";
    case FACILITY_STORAGE:
        return "FACILITY_STORAGE";
    case FACILITY_ITF:
        return "FACILITY_ITF";
    case FACILITY_WIN32:
        return "FACILITY_WIN32";
    case FACILITY_WINDOWS:
        return "FACILITY_WINDOWS";
    case FACILITY_SSPI:
        return "FACILITY_SSPI";
    case FACILITY_CONTROL:
        return "FACILITY_CONTROL";
    case FACILITY_CERT:
        return "FACILITY_CERT";
    case FACILITY_INTERNET:
        return "FACILITY_INTERNET";
    default:
        return "Unknown or new FACILITY code";
    }
}

// The HTTP status travels as four hexadecimal digits that are read as decimal
// digits: 404 is 0x0404.
int HttpStatusFromCode(int iCode) {
    // Each hexadecimal digit is weighted as a decimal one: 0x0404 gives 0 * 1000 + 4 * 100 + 0 *
    // 10 + 4 = 404.
    return ((iCode >> 12) & 0xF) * 1000 + ((iCode >> 8) & 0xF) * 100 + ((iCode >> 4) & 0xF) * 10 +
           (iCode & 0xF);
}

// The system's message text; empty when it has none. The caller's last error
// is kept, since describing an error must not change it.
CString SystemMessageText(HRESULT hr) {
    const DWORD dwLastError = GetLastError();
    char szText[kMessageBufferSize];
    // IGNORE_INSERTS leaves placeholders such as %1 in the text; without it the call would look
    // for insert arguments, and none are passed.
    const DWORD dwLength = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                          static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                          szText, kMessageBufferSize, nullptr);
    SetLastError(dwLastError);
    return dwLength ? CString(szText, static_cast<int>(dwLength)) : CString();
}

} // namespace

void DescribeError(HRESULT hr, CString& strFacility, CString& strName, CString& strDescription) {
    const int iFacility = HRESULT_FACILITY(hr);
    const int iCode = HRESULT_CODE(hr);

    // The severity bit is not part of the facility, so success and failure values take the same
    // branch.
    switch (iFacility) {
    case kFacilityWinSock:
        strFacility = "WinSock";
        DescribeWinSockError(iCode, strName, strDescription);
        return;
    case kFacilityHttp:
        strFacility = "HTTP";
        // For 0x82000404 the facility is 0x200, the status 404 and the class digit 4.
        DescribeHttpStatus(HttpStatusFromCode(iCode), (iCode >> 8) & 0xF, strName, strDescription);
        return;
    case kFacilityServiceController:
        strFacility = "Service Controller";
        DescribeServiceControllerError(iCode, strName, strDescription);
        return;
    case kFacilityCompression:
        strFacility = "Compression";
        DescribeCompressionError(iCode, strName, strDescription);
        return;
    default:
        strFacility = StandardFacilityName(iFacility);
        break;
    }

    // The whole value is tried first, so a WIN32 value with an HRESULT name of its own keeps that
    // name. Otherwise the low 16 bits are looked up as a plain Win32 error: 0x80070002 is searched
    // as 2.
    const char* pszName = FindErrorName(HResultNames(), static_cast<DWORD>(hr));
    if (!pszName && iFacility == FACILITY_WIN32)
        pszName = FindErrorName(Win32ErrorNames(), static_cast<DWORD>(iCode));
    if (!pszName && iFacility == FACILITY_CONTROL && iCode >= 600) {
        strName.Empty();
        strDescription =
            "This is a FACILITY_CONTROL error that is specific to the control's interface that "
            "returned this error. See the documentation of the interface that returned this error "
            "for information about this HRESULT.";
        return;
    }
    // COM leaves ITF codes from 0x200 (512) up to each interface, so one number can mean different
    // things. The check follows the table search, so a listed value in that range still gets its
    // name.
    if (!pszName && iFacility == FACILITY_ITF && iCode >= 512) {
        strName.Empty();
        strDescription = "This is a FACILITY_ITF error that is specific to the interface that returned this "
                         "error. See the documentation of the interface that returned this error for "
                         "information about this HRESULT.";
        return;
    }
    // A value without a name may still have a system message, so the description is asked for
    // either way.
    strName = pszName ? pszName : "Unknown or new error";
    strDescription = SystemMessageText(hr);
}
