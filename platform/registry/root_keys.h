#pragma once

// The predefined keys and how a handle becomes a key of a hive.

#include "registry/key_table.h"

#include <platform/registry.h>

namespace platform {

bool IsPredefinedKey(HKEY handle);

// "HKEY_LOCAL_MACHINE" and the other names of the predefined keys.
const char* RootKeyName(HKEY root);

// Where a predefined key lies in the registry's namespace (see
// Hive::kMachineLevel): a path below it holds at most kMaxKeyDepth minus this.
size_t RootKeyLevel(HKEY root);

// The hive key behind a predefined or opened handle. Predefined keys carry
// every right; HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes,
// created on first use when the machine hive may be written.
// ERROR_INVALID_HANDLE for anything else.
DWORD ResolveKey(HKEY handle, OpenedKey& key);

} // namespace platform
