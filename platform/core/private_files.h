#pragma once

// The directories and files that hold one user's state: the user hive, the
// runtime directory of named objects and windows, and the files in them.
// Another local user must never be able to make us use a directory or file of
// theirs (a directory made in /tmp before us, a symbolic link pointing at a
// file of theirs or of ours): what is not ours alone is refused, never used.

#include <platform/types.h>

#include <filesystem>

namespace platform {

// Makes dir with mode 0700 (missing parents as usual), or checks the existing
// one: a real directory (not a symbolic link) owned by the effective user and
// writable by nobody else. Read or search rights that group or others have on
// a directory of ours are taken away: nothing can have been put in it through
// them. Otherwise false with the last error ERROR_ACCESS_DENIED, and a line
// on standard error that says why; or false with the error of making it.
VXAPI bool EnsurePrivateDir(const std::filesystem::path& dir);

// open(2) for a file in a private directory: never through a symbolic link,
// never anything but a regular file (a FIFO would block the opener), never a
// file of another user; always close-on-exec. -1 with errno set, EACCES for
// every refusal of these kinds.
VXAPI int OpenPrivateFile(const std::filesystem::path& file, int flags, unsigned mode = 0600);

} // namespace platform
