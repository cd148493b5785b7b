#pragma once

// The security provider's function table of the process, loaded by name
// ("security.dll") on first use and kept; the library stays loaded.
// Throws a CWinErrorException when it cannot be had.

#include <platform/sspi.h>

PSecurityFunctionTableA GetSecurityInterface();
