#pragma once

// URL monikers: the pluggable-protocol interfaces (a protocol object driven
// by a host through IInternetProtocol, reporting to the host's sink and
// asking its bind info), IHttpNegotiate, the WinInet information interfaces,
// BINDINFO and its constants; the internet session with its namespace
// handlers; the system HTTP and FTP protocols; FindMimeFromData; the
// user-agent text. See platform/urlmon/README.md.

#include <platform/ole.h>
#include <platform/wininet.h>

using HANDLE_PTR = ULONG_PTR;

// --- Bind information --------------------------------------------------------------------------
enum BINDVERB : DWORD { BINDVERB_GET = 0, BINDVERB_POST = 1, BINDVERB_PUT = 2, BINDVERB_CUSTOM = 3 };

enum BINDF : DWORD {
    BINDF_ASYNCHRONOUS = 0x00000001,
    BINDF_ASYNCSTORAGE = 0x00000002,
    BINDF_NOPROGRESSIVERENDERING = 0x00000004,
    BINDF_OFFLINEOPERATION = 0x00000008,
    BINDF_GETNEWESTVERSION = 0x00000010,
    BINDF_NOWRITECACHE = 0x00000020,
    BINDF_NEEDFILE = 0x00000040,
    BINDF_PULLDATA = 0x00000080,
    BINDF_IGNORESECURITYPROBLEM = 0x00000100,
    BINDF_RESYNCHRONIZE = 0x00000200,
    BINDF_HYPERLINK = 0x00000400,
    BINDF_NO_UI = 0x00000800,
    BINDF_SILENTOPERATION = 0x00001000,
    BINDF_PRAGMA_NO_CACHE = 0x00002000,
    BINDF_GETCLASSOBJECT = 0x00004000,
    BINDF_FREE_THREADED = 0x00010000,
    BINDF_DIRECT_READ = 0x00020000,
    BINDF_FORMS_SUBMIT = 0x00040000,
    BINDF_GETFROMCACHE_IF_NET_FAIL = 0x00080000,
    BINDF_FROMURLMON = 0x00100000,
    BINDF_FWD_BACK = 0x00200000
};

// The body of a POST is stgmedData (TYMED_HGLOBAL or TYMED_ISTREAM) with
// cbstgmedData bytes. cbSize is sizeof(BINDINFO).
struct BINDINFO {
    ULONG cbSize;
    LPWSTR szExtraInfo;
    STGMEDIUM stgmedData;
    DWORD grfBindInfoF;
    DWORD dwBindVerb;
    LPWSTR szCustomVerb;
    DWORD cbstgmedData;
    DWORD dwOptions;
    DWORD dwOptionsFlags;
    DWORD dwCodePage;
    SECURITY_ATTRIBUTES securityAttributes;
    IID iid;
    IUnknown* pUnk;
    DWORD dwReserved;
};

// Frees what a bind info owns (the texts with CoTaskMemFree, the medium with
// ReleaseStgMedium, pUnk) and zeroes it, keeping cbSize.
VXAPI void ReleaseBindInfo(BINDINFO* pbindinfo);

enum BINDSTRING : ULONG {
    BINDSTRING_HEADERS = 1,
    BINDSTRING_ACCEPT_MIMES = 2,
    BINDSTRING_EXTRA_URL = 3,
    BINDSTRING_LANGUAGE = 4,
    BINDSTRING_USERNAME = 5,
    BINDSTRING_PASSWORD = 6,
    BINDSTRING_UA_PIXELS = 7,
    BINDSTRING_UA_COLOR = 8,
    BINDSTRING_OS = 9,
    BINDSTRING_USER_AGENT = 10,
    BINDSTRING_ACCEPT_ENCODINGS = 11,
    BINDSTRING_POST_COOKIE = 12,
    BINDSTRING_POST_DATA_MIME = 13,
    BINDSTRING_URL = 14,
    BINDSTRING_IID = 15,
    BINDSTRING_FLAG_BIND_TO_OBJECT = 16,
    BINDSTRING_PTR_BIND_CONTEXT = 17
};

// --- Progress ------------------------------------------------------------------------------------
enum BINDSTATUS : ULONG {
    BINDSTATUS_FINDINGRESOURCE = 1,
    BINDSTATUS_CONNECTING = 2,
    BINDSTATUS_REDIRECTING = 3,
    BINDSTATUS_BEGINDOWNLOADDATA = 4,
    BINDSTATUS_DOWNLOADINGDATA = 5,
    BINDSTATUS_ENDDOWNLOADDATA = 6,
    BINDSTATUS_BEGINDOWNLOADCOMPONENTS = 7,
    BINDSTATUS_INSTALLINGCOMPONENTS = 8,
    BINDSTATUS_ENDDOWNLOADCOMPONENTS = 9,
    BINDSTATUS_USINGCACHEDCOPY = 10,
    BINDSTATUS_SENDINGREQUEST = 11,
    BINDSTATUS_CLASSIDAVAILABLE = 12,
    BINDSTATUS_MIMETYPEAVAILABLE = 13,
    BINDSTATUS_CACHEFILENAMEAVAILABLE = 14,
    BINDSTATUS_BEGINSYNCOPERATION = 15,
    BINDSTATUS_ENDSYNCOPERATION = 16,
    BINDSTATUS_BEGINUPLOADDATA = 17,
    BINDSTATUS_UPLOADINGDATA = 18,
    BINDSTATUS_ENDUPLOADDATA = 19,
    BINDSTATUS_PROTOCOLCLASSID = 20,
    BINDSTATUS_ENCODING = 21,
    BINDSTATUS_VERIFIEDMIMETYPEAVAILABLE = 22,
    BINDSTATUS_CLASSINSTALLLOCATION = 23,
    BINDSTATUS_DECODING = 24,
    BINDSTATUS_LOADINGMIMEHANDLER = 25,
    BINDSTATUS_CONTENTDISPOSITIONATTACH = 26,
    BINDSTATUS_FILTERREPORTMIMETYPE = 27,
    BINDSTATUS_CLSIDCANINSTANTIATE = 28,
    BINDSTATUS_IUNKNOWNAVAILABLE = 29,
    BINDSTATUS_DIRECTBIND = 30,
    BINDSTATUS_RAWMIMETYPE = 31,
    BINDSTATUS_PROXYDETECTING = 32,
    BINDSTATUS_ACCEPTRANGES = 33
};

// The flags of a data notice.
enum BSCF : DWORD {
    BSCF_FIRSTDATANOTIFICATION = 0x01,
    BSCF_INTERMEDIATEDATANOTIFICATION = 0x02,
    BSCF_LASTDATANOTIFICATION = 0x04,
    BSCF_DATAFULLYAVAILABLE = 0x08,
    BSCF_AVAILABLEDATASIZEUNKNOWN = 0x10
};

// The flags of Start.
enum PI_FLAGS : DWORD {
    PI_PARSE_URL = 0x00000001,
    PI_FILTER_MODE = 0x00000002,
    PI_FORCE_ASYNC = 0x00000004,
    PI_USE_WORKERTHREAD = 0x00000008,
    PI_MIMEVERIFICATION = 0x00000010,
    PI_CLSIDLOOKUP = 0x00000020,
    PI_DATAPROGRESS = 0x00000040,
    PI_SYNCHRONOUS = 0x00000080,
    PI_APARTMENTTHREADED = 0x00000100,
    PI_CLASSINSTALL = 0x00000200
};

struct PROTOCOLDATA {
    DWORD grfFlags;
    DWORD dwState;
    LPVOID pData;
    ULONG cbData;
};

#define INET_E_INVALID_URL VX_HR(0x800C0002)
#define INET_E_NO_SESSION VX_HR(0x800C0003)
#define INET_E_CANNOT_CONNECT VX_HR(0x800C0004)
#define INET_E_RESOURCE_NOT_FOUND VX_HR(0x800C0005)
#define INET_E_OBJECT_NOT_FOUND VX_HR(0x800C0006)
#define INET_E_DATA_NOT_AVAILABLE VX_HR(0x800C0007)
#define INET_E_DOWNLOAD_FAILURE VX_HR(0x800C0008)
#define INET_E_AUTHENTICATION_REQUIRED VX_HR(0x800C0009)
#define INET_E_NO_VALID_MEDIA VX_HR(0x800C000A)
#define INET_E_CONNECTION_TIMEOUT VX_HR(0x800C000B)
#define INET_E_INVALID_REQUEST VX_HR(0x800C000C)
#define INET_E_UNKNOWN_PROTOCOL VX_HR(0x800C000D)
#define INET_E_SECURITY_PROBLEM VX_HR(0x800C000E)
#define INET_E_CANNOT_LOAD_DATA VX_HR(0x800C000F)
#define INET_E_CANNOT_INSTANTIATE_OBJECT VX_HR(0x800C0010)
#define INET_E_USE_DEFAULT_PROTOCOLHANDLER VX_HR(0x800C0011)
#define INET_E_USE_DEFAULT_SETTING VX_HR(0x800C0012)
#define INET_E_DEFAULT_ACTION INET_E_USE_DEFAULT_PROTOCOLHANDLER
#define INET_E_QUERYOPTION_UNKNOWN VX_HR(0x800C0013)

// --- Interfaces ----------------------------------------------------------------------------------
// {79EAC9E1-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr IID IID_IInternetBindInfo = {
    0x79EAC9E1, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9E3-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr IID IID_IInternetProtocolRoot = {
    0x79EAC9E3, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9E4-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr IID IID_IInternetProtocol = {
    0x79EAC9E4, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9E5-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr IID IID_IInternetProtocolSink = {
    0x79EAC9E5, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9E7-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr IID IID_IInternetSession = {
    0x79EAC9E7, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9D2-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr IID IID_IHttpNegotiate = {
    0x79EAC9D2, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9D6-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr IID IID_IWinInetInfo = {
    0x79EAC9D6, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9D8-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr IID IID_IWinInetHttpInfo = {
    0x79EAC9D8, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// The service through which a protocol asks its host for IHttpNegotiate.
#define SID_IHttpNegotiate IID_IHttpNegotiate

// The system's own protocols, created without registration (the built-in
// class table of platform/com).
// {79EAC9E2-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr CLSID CLSID_HttpProtocol = {
    0x79EAC9E2, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9E3-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr CLSID CLSID_FtpProtocol = {
    0x79EAC9E3, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
// {79EAC9E5-BAF9-11CE-8C82-00AA004BA90B}
inline constexpr CLSID CLSID_HttpSProtocol = {
    0x79EAC9E5, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};

struct IInternetProtocolSink;

struct IInternetBindInfo : IUnknown {
    STDMETHOD(GetBindInfo)(DWORD* grfBINDF, BINDINFO* pbindinfo) PURE;
    // ppwzStr gets up to cEl texts from CoTaskMemAlloc, which the caller frees.
    STDMETHOD(GetBindString)(ULONG ulStringType, LPOLESTR* ppwzStr, ULONG cEl, ULONG* pcElFetched) PURE;
};

struct IInternetProtocolRoot : IUnknown {
    STDMETHOD(Start)
    (LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink, IInternetBindInfo* pOIBindInfo, DWORD grfPI,
     HANDLE_PTR dwReserved) PURE;
    STDMETHOD(Continue)(PROTOCOLDATA* pProtocolData) PURE;
    STDMETHOD(Abort)(HRESULT hrReason, DWORD dwOptions) PURE;
    STDMETHOD(Terminate)(DWORD dwOptions) PURE;
    STDMETHOD(Suspend)() PURE;
    STDMETHOD(Resume)() PURE;
};

struct IInternetProtocol : IInternetProtocolRoot {
    // S_OK with bytes, E_PENDING while more is coming, S_FALSE at the end.
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
    STDMETHOD(LockRequest)(DWORD dwOptions) PURE;
    STDMETHOD(UnlockRequest)() PURE;
};

struct IInternetProtocolSink : IUnknown {
    STDMETHOD(Switch)(PROTOCOLDATA* pProtocolData) PURE;
    STDMETHOD(ReportProgress)(ULONG ulStatusCode, LPCWSTR szStatusText) PURE;
    STDMETHOD(ReportData)(DWORD grfBSCF, ULONG ulProgress, ULONG ulProgressMax) PURE;
    STDMETHOD(ReportResult)(HRESULT hrResult, DWORD dwError, LPCWSTR szResult) PURE;
};

struct IInternetSession : IUnknown {
    // Later registrations of a scheme come first; patterns are not used.
    STDMETHOD(RegisterNameSpace)
    (IClassFactory* pCF, REFCLSID rclsid, LPCWSTR pwzProtocol, ULONG cPatterns, const LPCWSTR* ppwzPatterns,
     DWORD dwReserved) PURE;
    STDMETHOD(UnregisterNameSpace)(IClassFactory* pCF, LPCWSTR pszProtocol) PURE;
    STDMETHOD(RegisterMimeFilter)(IClassFactory* pCF, REFCLSID rclsid, LPCWSTR pwzType) PURE;
    STDMETHOD(UnregisterMimeFilter)(IClassFactory* pCF, LPCWSTR pwzType) PURE;
    // The protocol object that handles szUrl: a new object of the factory
    // registered for its scheme, else the system protocol of the scheme.
    STDMETHOD(CreateBinding)
    (IUnknown* pBC, LPCWSTR szUrl, IUnknown* pUnkOuter, IUnknown** ppUnk, IInternetProtocol** ppOInetProt,
     DWORD dwOption) PURE;
    STDMETHOD(SetSessionOption)(DWORD dwOption, LPVOID pBuffer, DWORD dwBufferLength, DWORD dwReserved) PURE;
    STDMETHOD(GetSessionOption)
    (DWORD dwOption, LPVOID pBuffer, DWORD* pdwBufferLength, DWORD dwReserved) PURE;
};

struct IHttpNegotiate : IUnknown {
    // *pszAdditionalHeaders: CRLF-terminated header lines from CoTaskMemAlloc
    // (or NULL), which the protocol frees.
    STDMETHOD(BeginningTransaction)
    (LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved, LPWSTR* pszAdditionalHeaders) PURE;
    STDMETHOD(OnResponse)
    (DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
     LPWSTR* pszAdditionalRequestHeaders) PURE;
};

struct IWinInetInfo : IUnknown {
    STDMETHOD(QueryOption)(DWORD dwOption, LPVOID pBuffer, DWORD* pcbBuf) PURE;
};

struct IWinInetHttpInfo : IWinInetInfo {
    // dwOption: an HTTP_QUERY_ number with its flags (wininet.h). S_OK with the
    // value; S_FALSE when the response lacks it; E_OUTOFMEMORY with the size
    // needed in *pcbBuf when the buffer is too small.
    STDMETHOD(QueryInfo)
    (DWORD dwOption, LPVOID pBuffer, DWORD* pcbBuf, DWORD* pdwFlags, DWORD* pdwReserved) PURE;
};

// --- Calls ---------------------------------------------------------------------------------------
// The process's session (one per process); dwSessionMode and dwReserved are 0.
VXAPI HRESULT CoInternetGetSession(DWORD dwSessionMode, IInternetSession** ppIInternetSession,
                                   DWORD dwReserved);

// The MIME type of a body: see platform/urlmon/README.md for the rules. The
// type comes from CoTaskMemAlloc; E_INVALIDARG with neither data, a
// proposed type nor a URL.
VXAPI HRESULT FindMimeFromData(IUnknown* pBC, LPCWSTR pwzUrl, LPVOID pBuffer, DWORD cbSize,
                               LPCWSTR pwzMimeProposed, DWORD dwMimeFlags, LPWSTR* ppwzMimeOut,
                               DWORD dwReserved);

#define URLMON_OPTION_USERAGENT 0x10000001
#define URLMON_OPTION_USERAGENT_REFRESH 0x10000002

// The user-agent text with its NUL; *cbSize is the buffer's size in bytes:
// E_OUTOFMEMORY with the size needed when it does not fit.
VXAPI HRESULT ObtainUserAgentString(DWORD dwOption, LPSTR pszUAOut, DWORD* cbSize);
// URLMON_OPTION_USERAGENT sets this process's user-agent text (dwBufferLength
// bytes, no NUL needed); URLMON_OPTION_USERAGENT_REFRESH goes back to the
// configured one.
VXAPI HRESULT UrlMkSetSessionOption(DWORD dwOption, LPVOID pBuffer, DWORD dwBufferLength, DWORD dwReserved);
