#pragma once

// The symbolic names of the standard HRESULTs that the error describer knows:
// S_OK, S_FALSE and the success and error values of the facilities NULL, RPC,
// DISPATCH, STORAGE, ITF, WIN32 (the four E_ values only), WINDOWS, SSPI and
// CERT. Sorted by value as an unsigned number.

#include "runtime/ErrorNameTable.h"

std::span<const ErrorNameEntry> HResultNames();
