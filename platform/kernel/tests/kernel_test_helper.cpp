// A second process for the named-object tests. Usage: kernel_test_helper
// <command> <name>. It prints one number per step on its own line and, where
// a command holds an object, blocks until its standard input closes or it is
// killed, so that the test decides when it dies.
//   event-set NAME      create the auto-reset event, print the last error, set it
//   event-take NAME     create the auto-reset event, print the last error, wait
//                       for it and print the result, then hold
//   mutex-take NAME     create the mutex, print the last error, wait for it and
//                       print the result, then hold
//   semaphore-release NAME  open the semaphore, release 1, print the previous count
//   wait-at-exit NAME   return from main; a static object's destructor then
//                       starts a thread, waits for it and prints the result
//                       (NAME is not used)

#include <platform/kernel.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void Print(DWORD value) {
    std::printf("%lu\n", static_cast<unsigned long>(value));
    std::fflush(stdout);
}

void HoldUntilStdinCloses() {
    char byte;
    while (::read(0, &byte, 1) > 0) {
    }
}

// Runs after main's thread-local objects are gone, as a library's static
// object that stops its threads does.
struct WaitsAtExit {
    bool armed = false;
    ~WaitsAtExit() {
        if (!armed)
            return;
        HANDLE thread = CreateThread(
            nullptr, 0, [](LPVOID) -> DWORD { return 7; }, nullptr, 0, nullptr);
        DWORD code = 0;
        Print(thread ? WaitForSingleObject(thread, 60000) : WAIT_FAILED);
        Print(thread && GetExitCodeThread(thread, &code) ? code : 0xDEAD);
        if (thread)
            CloseHandle(thread);
    }
};
WaitsAtExit s_waitsAtExit;

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const char* command = argv[1];
    const char* name = argv[2];
    constexpr DWORD kWaitLimit = 60000;

    if (std::strcmp(command, "event-set") == 0) {
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name);
        Print(GetLastError());
        return event && SetEvent(event) ? 0 : 1;
    }
    if (std::strcmp(command, "event-take") == 0) {
        HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name);
        Print(GetLastError());
        Print(WaitForSingleObject(event, kWaitLimit));
        HoldUntilStdinCloses();
        return 0;
    }
    if (std::strcmp(command, "mutex-take") == 0) {
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
        Print(GetLastError());
        Print(WaitForSingleObject(mutex, kWaitLimit));
        HoldUntilStdinCloses();
        return 0;
    }
    if (std::strcmp(command, "semaphore-release") == 0) {
        HANDLE semaphore = OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, name);
        LONG previous = -1;
        if (!semaphore || !ReleaseSemaphore(semaphore, 1, &previous))
            return 1;
        Print(static_cast<DWORD>(previous));
        return 0;
    }
    if (std::strcmp(command, "wait-at-exit") == 0) {
        // The main thread's record exists before the exit.
        Sleep(0);
        s_waitsAtExit.armed = true;
        return 0;
    }
    return 2;
}
