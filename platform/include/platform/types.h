/*
 * Gives code written against the Windows API its vocabulary on a platform whose compiler lacks it.
 * Calling-convention words expand to nothing, and integer names are aliases of standard
 * fixed-width or pointer-sized types, so overloads cannot tell DWORD from UINT. Handles made by
 * the macro are pointers to separate dummy structs, which makes mixing them a compile error.
 * HANDLE itself is void*, so those handles convert to it implicitly but need a cast to come back.
 */
#pragma once

// The fixed-width types, handles and basic structures of the platform
// interfaces. DWORD, UINT and ULONG are 32-bit unsigned; LONG, HRESULT and BOOL
// 32-bit signed; WPARAM, LPARAM and LRESULT pointer-sized; WCHAR is UTF-16.

#include <cstddef>
#include <cstdint>

// Marks the functions and data that libvxplatform exports.
#define VXAPI __attribute__((visibility("default")))

#define WINAPI
#define CALLBACK
#define STDMETHODCALLTYPE
#define __stdcall

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using ULONG = uint32_t;
using USHORT = uint16_t;
using UCHAR = unsigned char;
using CHAR = char;
using SHORT = int16_t;
using INT = int32_t;
using LONG = int32_t;
using BOOL = int32_t;
using BOOLEAN = uint8_t;
using HRESULT = int32_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using DWORDLONG = uint64_t;
using DWORD64 = uint64_t;
using WCHAR = char16_t;
using FLOAT = float;

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;
using SSIZE_T = ptrdiff_t;
using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;

using PVOID = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using PSTR = char*;
using PCSTR = const char*;
using LPBYTE = BYTE*;
using PBYTE = BYTE*;
using LPDWORD = DWORD*;
using PDWORD = DWORD*;
using LPLONG = LONG*;
using PLONG = LONG*;
using LPBOOL = BOOL*;
using LPWORD = WORD*;
using PULONG = ULONG*;
using LPUINT = UINT*;

using HANDLE = void*;
using PHANDLE = HANDLE*;
using LPHANDLE = HANDLE*;

// Distinct opaque handle types, so that a window cannot be passed where a key
// is expected.
#define VX_DECLARE_HANDLE(name)                                                                              \
    struct name##__ {                                                                                        \
        int unused;                                                                                          \
    };                                                                                                       \
    using name = struct name##__*
VX_DECLARE_HANDLE(HWND);
VX_DECLARE_HANDLE(HKEY);
VX_DECLARE_HANDLE(HINSTANCE);
VX_DECLARE_HANDLE(HMENU);
VX_DECLARE_HANDLE(HICON);
VX_DECLARE_HANDLE(HBITMAP);
VX_DECLARE_HANDLE(HDC);
VX_DECLARE_HANDLE(HBRUSH);
VX_DECLARE_HANDLE(HFONT);
VX_DECLARE_HANDLE(HPEN);
// A type of its own, unrelated to HBITMAP, HBRUSH, HFONT and HPEN, so passing one of those where
// this is expected needs a cast.
VX_DECLARE_HANDLE(HGDIOBJ);
VX_DECLARE_HANDLE(HPALETTE);
VX_DECLARE_HANDLE(HRSRC);
VX_DECLARE_HANDLE(HGLOBAL);
VX_DECLARE_HANDLE(HCURSOR);
VX_DECLARE_HANDLE(HIMAGELIST);
using HMODULE = HINSTANCE;
using PHKEY = HKEY*;

#define TRUE 1
#define FALSE 0
// All bits set, hence not null: a check against nullptr alone does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

// The result is unsigned: a packed coordinate of -5 comes back as 65531 until it is cast to SHORT.
#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
// Takes bits 16 to 31, so 0x12345678 gives 0x1234; the upper half of a 64-bit value is dropped.
#define HIWORD(l) (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
// Cutting both halves to WORD first keeps a negative low half out of the high one: MAKELONG(-1, 2)
// is 0x0002FFFF.
#define MAKELONG(a, b)                                                                                       \
    (static_cast<LONG>((static_cast<DWORD>(static_cast<WORD>(a))) |                                          \
                       (static_cast<DWORD>(static_cast<WORD>(b)) << 16)))
// The DWORD step prevents sign extension: MAKELONG(0, 0x8000) is a negative LONG, which would
// otherwise fill the upper 32 bits of a 64-bit WPARAM with ones.
#define MAKEWPARAM(l, h) (static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(l, h))))
#define MAKELPARAM(l, h) (static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(l, h))))

// The low half comes first to match little-endian order, so QuadPart equals HighPart * 2^32 +
// LowPart.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};
using PLARGE_INTEGER = LARGE_INTEGER*;

union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    ULONGLONG QuadPart;
};
using PULARGE_INTEGER = ULARGE_INTEGER*;

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// 100-nanosecond intervals since 1601-01-01 UTC.
struct FILETIME {
    // Two 32-bit halves need only 4-byte alignment; for arithmetic, copy them into a
    // ULARGE_INTEGER instead of casting the pointer.
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
using LPFILETIME = FILETIME*;

struct SYSTEMTIME {
    WORD wYear;
    // Counts from 1 for January, unlike tm_mon in the C library.
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;

struct POINT {
    LONG x;
    LONG y;
};
using LPPOINT = POINT*;

struct SIZE {
    LONG cx;
    LONG cy;
};

// By Windows convention right and bottom lie just outside: left 10 and right 30 make a width of
// 20.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
