#pragma once

// HRESULTs, Win32 error numbers and the thread's last error. The numbers are
// the platform's own, because callers compare and print them.

#include <platform/types.h>

// --- HRESULT composition -------------------------------------------------
#define SEVERITY_SUCCESS 0
#define SEVERITY_ERROR 1
#define SUCCEEDED(hr) (static_cast<HRESULT>(hr) >= 0)
#define FAILED(hr) (static_cast<HRESULT>(hr) < 0)
#define HRESULT_CODE(hr) (static_cast<HRESULT>(hr) & 0xFFFF)
#define HRESULT_FACILITY(hr) ((static_cast<HRESULT>(hr) >> 16) & 0x1FFF)
#define HRESULT_SEVERITY(hr) ((static_cast<HRESULT>(hr) >> 31) & 0x1)
#define MAKE_HRESULT(sev, fac, code)                                                                         \
    static_cast<HRESULT>((static_cast<DWORD>(sev) << 31) | (static_cast<DWORD>(fac) << 16) |                 \
                         static_cast<DWORD>(code))

#define FACILITY_NULL 0
#define FACILITY_RPC 1
#define FACILITY_DISPATCH 2
#define FACILITY_STORAGE 3
#define FACILITY_ITF 4
#define FACILITY_WIN32 7
#define FACILITY_WINDOWS 8
#define FACILITY_SSPI 9
#define FACILITY_CONTROL 10
#define FACILITY_CERT 11
#define FACILITY_INTERNET 12

// A Win32 error code as an HRESULT: 0 stays 0, a negative value is already one.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD code) {
    return static_cast<HRESULT>(code) <= 0 ? static_cast<HRESULT>(code)
                                           : static_cast<HRESULT>((code & 0xFFFF) | 0x80070000u);
}

constexpr HRESULT VX_HR(uint32_t value) {
    return static_cast<HRESULT>(value);
}

#define S_OK VX_HR(0x00000000)
#define S_FALSE VX_HR(0x00000001)
#define E_UNEXPECTED VX_HR(0x8000FFFF)
#define E_NOTIMPL VX_HR(0x80004001)
#define E_NOINTERFACE VX_HR(0x80004002)
#define E_POINTER VX_HR(0x80004003)
#define E_ABORT VX_HR(0x80004004)
#define E_FAIL VX_HR(0x80004005)
#define E_PENDING VX_HR(0x8000000A)
#define E_ACCESSDENIED VX_HR(0x80070005)
#define E_HANDLE VX_HR(0x80070006)
#define E_OUTOFMEMORY VX_HR(0x8007000E)
#define E_INVALIDARG VX_HR(0x80070057)

#define STG_E_INVALIDFUNCTION VX_HR(0x80030001)
#define STG_E_FILENOTFOUND VX_HR(0x80030002)
#define STG_E_ACCESSDENIED VX_HR(0x80030005)
#define STG_E_INSUFFICIENTMEMORY VX_HR(0x80030008)
#define STG_E_INVALIDPOINTER VX_HR(0x80030009)
#define STG_E_WRITEFAULT VX_HR(0x8003001D)
#define STG_E_READFAULT VX_HR(0x8003001E)
#define STG_E_SEEKERROR VX_HR(0x80030019)
#define STG_E_MEDIUMFULL VX_HR(0x80030070)
#define STG_E_INVALIDPARAMETER VX_HR(0x80030057)

// --- Win32 error numbers --------------------------------------------------
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_BAD_FORMAT 11L
#define ERROR_INVALID_DATA 13L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_NOT_READY 21L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_BUFFER_OVERFLOW 111L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_NOT_LOCKED 158L
#define ERROR_BAD_ARGUMENTS 160L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_BUSY 170L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_MORE_DATA 234L
#define WAIT_TIMEOUT 258L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_OWNER 288L
#define ERROR_TOO_MANY_POSTS 298L
#define ERROR_MR_MID_NOT_FOUND 317L
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_IO_PENDING 997L
#define ERROR_NOACCESS 998L
#define ERROR_CANTOPEN 1011L
#define ERROR_CANTREAD 1012L
#define ERROR_CANTWRITE 1013L
#define ERROR_REGISTRY_CORRUPT 1015L
#define ERROR_KEY_DELETED 1018L
#define ERROR_CHILD_MUST_BE_VOLATILE 1021L
#define ERROR_SERVICE_NOT_ACTIVE 1062L
#define ERROR_NO_ASSOCIATION 1155L
#define ERROR_NOT_FOUND 1168L
#define ERROR_CANCELLED 1223L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_TIMEOUT 1460L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_RESOURCE_LANG_NOT_FOUND 1815L
#define ERROR_CANT_RESOLVE_FILENAME 1921L

// --- The thread's last error ------------------------------------------------
VXAPI DWORD GetLastError();
VXAPI void SetLastError(DWORD dwErrCode);

// --- Message texts ----------------------------------------------------------
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define SUBLANG_DEFAULT 0x01
#define MAKELANGID(p, s) ((static_cast<WORD>(s) << 10) | static_cast<WORD>(p))
#define PRIMARYLANGID(lgid) (static_cast<WORD>(lgid) & 0x3FF)

// The system's text for a Win32 error number, a Windows Sockets or WinINet
// error number, or an HRESULT (0x8007xxxx gives the text of Win32 code xxxx),
// from the platform's own English message table; each text ends with CRLF.
// Supports FORMAT_MESSAGE_FROM_SYSTEM, optionally with
// FORMAT_MESSAGE_IGNORE_INSERTS (the texts have no inserts), in the default,
// neutral or an English language. Other sources, FORMAT_MESSAGE_ALLOCATE_BUFFER
// and line widths are not supported (ERROR_INVALID_PARAMETER). Returns the
// number of characters written without the NUL, or 0 with the last error set:
// ERROR_MR_MID_NOT_FOUND for a number without text,
// ERROR_RESOURCE_LANG_NOT_FOUND for another language, and
// ERROR_INSUFFICIENT_BUFFER when the text and its NUL do not fit in nSize
// characters (the buffer then holds as much of the text as fits, NUL-ended).
VXAPI DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                           LPSTR lpBuffer, DWORD nSize, void* Arguments);
