// The user's runtime directory, for files of the login session.
#include "files/file_path.h"

#include "core/state_root.h"

#include <platform/files.h>

DWORD VxGetRuntimePathA(DWORD nBufferLength, LPSTR lpBuffer) {
    const auto folder = platform::RuntimeDir(); // the last error is set when it is refused
    if (!folder)
        return 0;
    std::string name = folder->string();
    if (name.back() != '/')
        name += '/';
    return platform::CopyFolderName(name, nBufferLength, lpBuffer);
}
