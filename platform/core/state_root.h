#pragma once

// Where the platform layer keeps its state. One root holds the machine hive
// and, per user, the user hive, caches and the runtime directory of named
// objects and windows. VX_STATE_ROOT points the whole layer at another root,
// which is how every test runs hermetically.

#include <platform/types.h>

#include <filesystem>
#include <optional>

namespace platform {

// $VX_STATE_ROOT when set, else $XDG_DATA_HOME/torlesk, else
// ~/.local/share/torlesk (the home from $HOME or the user database).
VXAPI std::filesystem::path StateRoot();

// The machine-wide state (the machine hive): <root>/machine. Other users may
// own it and it may be read-only.
VXAPI std::filesystem::path MachineDir();

// The calling user's state (user hive, URL cache, cookies): <root>/users/<uid>.
// Private to the user (see EnsurePrivateDir): nothing, with the last error
// set, when it is not.
VXAPI std::optional<std::filesystem::path> UserDir();

// The calling user's runtime directory (named objects, window directory):
// <root>/run/<uid> under VX_STATE_ROOT, else $XDG_RUNTIME_DIR/torlesk, else
// /tmp/torlesk-<uid>. Private to the user like UserDir: a directory of that
// name made by another user is refused, never used.
VXAPI std::optional<std::filesystem::path> RuntimeDir();

// The directory `name` inside the runtime directory, private like it.
VXAPI std::optional<std::filesystem::path> RuntimeSubdir(const char* name);

} // namespace platform
