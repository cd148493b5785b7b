#pragma once

// Where the platform layer keeps its state. One root holds the machine hive
// and, per user, the user hive, caches and the runtime directory of named
// objects and windows. VX_STATE_ROOT points the whole layer at another root,
// which is how every test runs hermetically.

#include <platform/types.h>

#include <filesystem>

namespace platform {

// $VX_STATE_ROOT when set, else $XDG_DATA_HOME/torlesk (~/.local/share/torlesk).
VXAPI std::filesystem::path StateRoot();

// The machine-wide state (the machine hive): <root>/machine.
VXAPI std::filesystem::path MachineDir();

// The calling user's state (user hive, URL cache, cookies): <root>/users/<uid>.
VXAPI std::filesystem::path UserDir();

// The calling user's runtime directory (named objects, window directory):
// <root>/run/<uid> under VX_STATE_ROOT, else $XDG_RUNTIME_DIR/torlesk, else
// /tmp/torlesk-<uid>.
VXAPI std::filesystem::path RuntimeDir();

} // namespace platform
