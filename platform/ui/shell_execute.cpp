// ShellExecuteA: a document or an address handed to the desktop's opener
// (xdg-open, or the program VX_URL_OPENER names, which tests set), started
// as a process of its own and reaped by a thread that waits for it.
#include <platform/kernel.h>
#include <platform/shellapi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

HINSTANCE Result(INT_PTR value) {
    return reinterpret_cast<HINSTANCE>(value);
}

} // namespace

HINSTANCE ShellExecuteA(HWND /*hwnd*/, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR /*lpParameters*/,
                        LPCSTR /*lpDirectory*/, INT /*nShowCmd*/) {
    if (lpOperation && std::strcmp(lpOperation, "open") != 0) {
        SetLastError(ERROR_NO_ASSOCIATION);
        return Result(SE_ERR_NOASSOC);
    }
    // The opener takes a leading '-' as an option of its own.
    if (!lpFile || !*lpFile || *lpFile == '-') {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return Result(SE_ERR_FNF);
    }
    const char* opener = std::getenv("VX_URL_OPENER");
    std::string program = opener && *opener ? opener : "xdg-open";
    std::string file = lpFile;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (error) {
        SetLastError(error == EACCES ? ERROR_ACCESS_DENIED : ERROR_NO_ASSOCIATION);
        return Result(error == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_NOASSOC);
    }
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Result(42);
}
