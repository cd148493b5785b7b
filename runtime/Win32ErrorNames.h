#pragma once

// The symbolic names of Win32 error codes from 0 (ERROR_SUCCESS) to 6118
// (ERROR_NO_BROWSER_SERVERS_FOUND): the ERROR_ names with WAIT_TIMEOUT, the
// RPC_S_, RPC_X_, EPT_S_ and OR_ names. Windows Sockets numbers are described
// elsewhere and have no entry. Sorted by code.

#include "runtime/ErrorNameTable.h"

std::span<const ErrorNameEntry> Win32ErrorNames();
