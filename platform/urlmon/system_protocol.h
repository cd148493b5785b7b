#pragma once

// The system's own protocol objects (HTTP and HTTPS, FTP) on libcurl, found
// by scheme (for the session) or by class (the built-in class table).

#include <platform/com.h>

#include <string_view>

namespace platform {

// A class factory of the protocol for "http", "https" or "ftp" (one
// reference, which the caller releases); nullptr for another scheme.
IClassFactory* SystemProtocolFactory(std::string_view scheme);

// The class factory of a built-in class: the system's own classes, which
// CoGetClassObject finds without registration (the system protocols).
IClassFactory* BuiltinClassFactory(REFCLSID rclsid);

} // namespace platform
