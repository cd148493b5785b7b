#pragma once

// Processes and the running system: the emulated Windows version.
//
// GetVersionExA answers Windows XP Professional with Service Pack 2 (NT
// 5.1, build 2600) unless configured otherwise. Each field can be set, in
// this order of precedence:
//   - the environment variable VX_WINDOWS_VERSION, fields separated by ';',
//     e.g. "PlatformId=1;MajorVersion=4;MinorVersion=10;BuildNumber=2222;CSDVersion= A "
//     (Windows 98 Second Edition);
//   - the machine hive, HKEY_LOCAL_MACHINE\SOFTWARE\VxPlatform\WindowsVersion,
//     one value per field (REG_DWORD, CSDVersion REG_SZ);
//   - the default.
// Fields: PlatformId, MajorVersion, MinorVersion, BuildNumber (the build
// alone; the 95 family carries the version in the high word, as it does on
// the original), CSDVersion, ServicePackMajor, ServicePackMinor, SuiteMask,
// ProductType.

#include <platform/types.h>

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2

#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

#define VER_SUITE_SMALLBUSINESS 0x00000001
#define VER_SUITE_ENTERPRISE 0x00000002
#define VER_SUITE_TERMINAL 0x00000010
#define VER_SUITE_DATACENTER 0x00000080
#define VER_SUITE_SINGLEUSERTS 0x00000100
#define VER_SUITE_PERSONAL 0x00000200

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;

struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOEXA = OSVERSIONINFOEXA*;

static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);

// dwOSVersionInfoSize must be 148 or 156; the extended form is refused
// (ERROR_INSUFFICIENT_BUFFER) where the emulated system lacks it: the 95
// family and NT before 4.0 Service Pack 6.
VXAPI BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
