#pragma once

// The registry's text form (REGEDIT4), which tests use to seed fixtures,
// installation to write defaults and vxreg to import and export:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\HTTPSettings]
//   @="default value"
//   "Server"="accel.example.net"        text (REG_SZ); \\ and \" inside quotes
//   "ServerPort"=dword:00001f90         REG_DWORD, 8 hex digits
//   "Switch"=hex:01,00,00,00            REG_BINARY
//   "Path"=hex(2):25,00                 any type by number: hex(2) REG_EXPAND_SZ,
//                                       hex(7) REG_MULTI_SZ, hex(0) REG_NONE
//   "Old"=-                             deletes the value
//   [-HKEY_CURRENT_USER\Software\Old]   deletes the key and everything below it
//
// A line ending in a backslash continues on the next line; lines starting
// with ';' are comments. The roots are HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER
// and HKEY_CLASSES_ROOT (also HKLM, HKCU and HKCR).

#include <platform/registry.h>

#include <string>
#include <string_view>

namespace platform {

// The first line of a REGEDIT4 file.
inline constexpr const char* kRegFileHeader = "REGEDIT4";

// Splits "HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk" into the predefined root
// and the subkey path (empty for the root itself). False for an unknown root.
VXAPI bool SplitRootKey(std::string_view keyName, HKEY& root, std::string& subKey);

struct RegFileError {
    int line = 0; // 0 when the failure is not tied to a line
    std::string message;
};

// Imports REGEDIT4 text. The whole text is checked before anything is
// written, and it is applied as one transaction: on failure nothing has
// changed and error names the line.
VXAPI bool ImportRegFile(std::string_view text, RegFileError& error);

// Appends the key's section (and with recursive those of every key below it,
// depth first, subkeys in enumeration order) without the file header. Fails
// for a key that does not exist and for names that REGEDIT4 cannot carry
// (control characters: ERROR_INVALID_NAME).
VXAPI DWORD FormatRegKey(std::string_view keyName, bool recursive, std::string& text);

} // namespace platform
