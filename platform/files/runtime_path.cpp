// The user's own folders: the runtime directory, for files of the login
// session, and the data folder, for files that outlive it.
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

DWORD VxGetUserDataPathA(DWORD nBufferLength, LPSTR lpBuffer) {
    const auto folder = platform::UserDir(); // the last error is set when it is refused
    if (!folder)
        return 0;
    return platform::CopyFolderName(folder->string() + "/", nBufferLength, lpBuffer);
}
