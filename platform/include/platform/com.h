#pragma once

// COM basics: GUIDs and the base interfaces as pure abstract structs in their
// slot order. Interfaces have no virtual destructor: objects die by Release.
// There are no apartments and no marshalling; objects called from several
// threads are thread-safe.

#include <platform/errors.h>
#include <platform/types.h>

#include <cstring>

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}
inline bool IsEqualIID(REFIID a, REFIID b) {
    return IsEqualGUID(a, b);
}
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) {
    return IsEqualGUID(a, b);
}
inline bool operator==(REFGUID a, REFGUID b) {
    return IsEqualGUID(a, b);
}
inline bool operator!=(REFGUID a, REFGUID b) {
    return !IsEqualGUID(a, b);
}

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
#define CLSID_NULL GUID_NULL
#define IID_NULL GUID_NULL

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
// The status code of OLE calls: an HRESULT by another name.
using SCODE = LONG;
using LPCOLESTR = const OLECHAR*;

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {0C733A30-2A1C-11CE-ADE5-00AA0044773D}
inline constexpr IID IID_ISequentialStream = {
    0x0C733A30, 0x2A1C, 0x11CE, {0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D}};
// {0000000C-0000-0000-C000-000000000046}
inline constexpr IID IID_IStream = {
    0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** ppvObject) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;
};
using LPUNKNOWN = IUnknown*;

struct ISequentialStream : IUnknown {
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) PURE;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) PURE;
};

enum STREAM_SEEK : DWORD { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };
enum STGTY : DWORD { STGTY_STORAGE = 1, STGTY_STREAM = 2, STGTY_LOCKBYTES = 3, STGTY_PROPERTY = 4 };
enum STATFLAG : DWORD { STATFLAG_DEFAULT = 0, STATFLAG_NONAME = 1, STATFLAG_NOOPEN = 2 };
enum STGC : DWORD { STGC_DEFAULT = 0, STGC_OVERWRITE = 1, STGC_ONLYIFCURRENT = 2 };

struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

struct IStream : ISequentialStream {
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) PURE;
    STDMETHOD(SetSize)(ULARGE_INTEGER libNewSize) PURE;
    STDMETHOD(CopyTo)
    (IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) PURE;
    STDMETHOD(Commit)(DWORD grfCommitFlags) PURE;
    STDMETHOD(Revert)() PURE;
    STDMETHOD(LockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) PURE;
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) PURE;
    STDMETHOD(Clone)(IStream** ppstm) PURE;
};
using LPSTREAM = IStream*;

struct IClassFactory : IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) PURE;
    STDMETHOD(LockServer)(BOOL fLock) PURE;
};

#define CLASS_E_NOAGGREGATION VX_HR(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE VX_HR(0x80040111)
#define REGDB_E_CLASSNOTREG VX_HR(0x80040154)
#define CO_E_NOTINITIALIZED VX_HR(0x800401F0)
#define CO_E_CLASSSTRING VX_HR(0x800401F3)
#define CO_E_DLLNOTFOUND VX_HR(0x800401F8)
#define CO_E_ERRORINDLL VX_HR(0x800401F9)
#define CO_E_CLSREG_INCONSISTENT VX_HR(0x8000401F)
#define SELFREG_E_TYPELIB VX_HR(0x80040200)
#define SELFREG_E_CLASS VX_HR(0x80040201)
#define RPC_E_CHANGED_MODE VX_HR(0x80010106)

// --- GUID text ----------------------------------------------------------------
// The registry form: 38 characters, upper-case hexadecimal groups in braces,
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}".

#define CHARS_IN_GUID 39

// Writes the registry form with its NUL; returns the characters written
// including the NUL, or 0 when cchMax is below 39.
VXAPI int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// The registry form in memory from CoTaskMemAlloc, which the caller frees.
VXAPI HRESULT StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz);
VXAPI HRESULT StringFromIID(REFIID rclsid, LPOLESTR* lplpsz);
// Parses the registry form (either letter case): NOERROR, or CO_E_CLASSSTRING
// (E_INVALIDARG from IIDFromString) with the GUID zeroed.
VXAPI HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
VXAPI HRESULT IIDFromString(LPCOLESTR lpsz, LPIID lpiid);

#define NOERROR 0

// --- Task memory ----------------------------------------------------------------
// Memory handed between components; CoTaskMemFree(NULL) does nothing.
VXAPI LPVOID CoTaskMemAlloc(SIZE_T cb);
VXAPI LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb);
VXAPI void CoTaskMemFree(LPVOID pv);

// --- Modules ----------------------------------------------------------------------
// Shared objects loaded with dlopen (RTLD_NOW | RTLD_LOCAL). A loaded module
// stays loaded until the process ends: FreeLibrary only checks its handle.
// Failures set the last error (ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND,
// ERROR_INVALID_HANDLE).

// void (*)(): the one function type that converts to any other without a
// warning, which is all callers do with it.
using FARPROC = void (*)();

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004

// The system libraries that programs load by name for optional functions
// ("kernel32.dll", "psapi.dll", ...) are built in: their names (any case,
// ".dll" optional, no folder) give a module whose GetProcAddress finds the
// platform's own functions (see platform/com/README.md for the table).
VXAPI HMODULE LoadLibraryA(LPCSTR lpLibFileName);
// The flags are accepted and ignored.
VXAPI HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
VXAPI BOOL FreeLibrary(HMODULE hLibModule);
VXAPI FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// NULL names the program itself; otherwise a module already loaded, by the
// name or path it was loaded with.
VXAPI HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, lpModuleName is an address
// inside the module: that is how a module finds itself (for self-registration).
VXAPI BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);
// The module's full path (NULL: the program). A path that does not fit is cut
// to nSize - 1 characters, the result is nSize and the last error
// ERROR_INSUFFICIENT_BUFFER.
VXAPI DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// Our own test switch: hides a built-in system library ("wininet.dll") or one
// of its functions ("wininet.dll!InternetSetOptionA") from LoadLibraryA and
// GetProcAddress, or shows it again, so that the paths of a system without it
// can be tested. A program started by a test takes the same texts, separated
// by ',', from the environment variable VX_HIDDEN_SYSTEM_MODULES.
VXAPI void VxHideSystemModule(LPCSTR lpName, BOOL bHide);

// --- COM library ----------------------------------------------------------------------
// There are no apartments: CoInitialize counts per thread (S_OK the first
// time, S_FALSE after) and activation works without it. Classes are found
// through HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32 (default value: the
// module path); the module's DllGetClassObject gives the class factory.

enum COINIT : DWORD {
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_MULTITHREADED = 0x0,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8
};

enum CLSCTX : DWORD {
    CLSCTX_INPROC_SERVER = 0x1,
    CLSCTX_INPROC_HANDLER = 0x2,
    CLSCTX_LOCAL_SERVER = 0x4,
    CLSCTX_REMOTE_SERVER = 0x10,
    CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER,
    CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER
};

VXAPI HRESULT CoInitialize(LPVOID pvReserved);
VXAPI HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
VXAPI void CoUninitialize();
// Only in-process servers exist; the context must include CLSCTX_INPROC_SERVER.
VXAPI HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid,
                               LPVOID* ppv);
VXAPI HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                               LPVOID* ppv);
// Puts an object into its running state. Every object here is an in-process
// object, which runs from its creation (there are no local servers and no
// embedded objects to start): S_OK for any object, E_INVALIDARG for none.
VXAPI HRESULT OleRun(LPUNKNOWN pUnknown);

// --- Self-registration exports ----------------------------------------------------
// Every in-process module defines these with STDAPI; the declarations give
// them default visibility in a build that hides everything else.

#define STDAPICALLTYPE
#define STDAPI extern "C" __attribute__((visibility("default"))) HRESULT STDAPICALLTYPE

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv);
STDAPI DllCanUnloadNow();
STDAPI DllRegisterServer();
STDAPI DllUnregisterServer();

using LPFNGETCLASSOBJECT = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using LPFNCANUNLOADNOW = HRESULT(STDAPICALLTYPE*)();
using LPFNREGISTERSERVER = HRESULT(STDAPICALLTYPE*)();
