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
    return 2;
}
