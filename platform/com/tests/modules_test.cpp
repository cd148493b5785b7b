/*
 * Exercises the module loader and the per-thread COM initialisation count. A real shared library
 * is loaded from disk to check handles, export lookup and path queries, while built-in system
 * modules are looked up by name without a file. Failures are observed through the last-error
 * value, which several tests reset to 0 first so that an older error cannot satisfy the check.
 * Hiding a system module changes state shared with later lookups, so each case undoes it before
 * the next.
 */
#include <platform/com.h>
#include <platform/kernel.h>

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Built on the first call and kept for the whole run, so the c_str() pointers taken from it stay
// valid.
const std::string& ModulePath() {
    static const std::string path = vxtest::LibDir() + "/vxcom_test_module.so";
    return path;
}

TEST(Modules, LoadsOnceAndFindsExports) {
    HMODULE first = LoadLibraryA(ModulePath().c_str());
    ASSERT_NE(first, nullptr);
    // A second load of the same path gives the same handle, and looking the path up without
    // loading finds it too.
    EXPECT_EQ(LoadLibraryA(ModulePath().c_str()), first);
    EXPECT_EQ(GetModuleHandleA(ModulePath().c_str()), first);
    EXPECT_NE(GetProcAddress(first, "DllGetClassObject"), nullptr);

    SetLastError(0);
    EXPECT_EQ(GetProcAddress(first, "NoSuchExport"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    // Freeing keeps the module loaded: its code may still be running elsewhere.
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_NE(GetProcAddress(first, "DllGetClassObject"), nullptr);
}

TEST(Modules, ModuleFindsItsOwnPath) {
    HMODULE module = LoadLibraryA(ModulePath().c_str());
    ASSERT_NE(module, nullptr);
    using PathFn = DWORD (*)(char*, DWORD);
    // The module works out its path from the address of its own exported function, so no handle is
    // passed in.
    auto path = reinterpret_cast<PathFn>(GetProcAddress(module, "VxTestModulePath"));
    ASSERT_NE(path, nullptr);
    char buffer[MAX_PATH] = {};
    const DWORD length = path(buffer, sizeof buffer);
    EXPECT_EQ(length, std::string(buffer).size());
    // Compares the files rather than the path texts, which may be spelled differently for the same
    // file.
    EXPECT_TRUE(std::filesystem::equivalent(buffer, ModulePath()));

    char small[8] = {};
    // When the path does not fit, the return value is the buffer size, 8, and the buffer holds the
    // first 7 characters and a NUL.
    EXPECT_EQ(GetModuleFileNameA(module, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small), std::string(buffer).substr(0, 7));
}

TEST(Modules, ProgramIsTheNullModule) {
    char buffer[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 0u);
    // On Linux /proc/self/exe is a link to the running program, which is what the null module has
    // to name.
    EXPECT_TRUE(std::filesystem::equivalent(buffer, "/proc/self/exe"));
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
}

TEST(Modules, FailuresSetTheLastError) {
    EXPECT_EQ(LoadLibraryA("/nonexistent/module.so"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleA("/nonexistent/module.so"), nullptr);
    int local = 0;
    // The address of a local variable is non-null but was not handed out by the loader, so both
    // calls have to recognise it as no module.
    HMODULE bogus = reinterpret_cast<HMODULE>(&local);
    EXPECT_FALSE(FreeLibrary(bogus));
    EXPECT_EQ(GetProcAddress(bogus, "x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(SystemModules, NamesInAnyCaseGiveOneBuiltInModule) {
    HMODULE kernel = LoadLibraryA("kernel32.dll");
    ASSERT_NE(kernel, nullptr);
    for (const char* name : {"KERNEL32.DLL", "Kernel32", "kernel32.Dll"})
        EXPECT_EQ(LoadLibraryA(name), kernel) << name;
    EXPECT_EQ(GetModuleHandleA("KERNEL32"), kernel);
    // The lookup gives the very function this test is linked with, not a wrapper or a second copy.
    EXPECT_EQ(GetProcAddress(kernel, "GlobalAlloc"), reinterpret_cast<FARPROC>(&GlobalAlloc));
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(kernel, "globalalloc"), nullptr); // exports keep their case
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    char path[MAX_PATH] = {};
    // A built-in module has no folder to report, so its path is the bare name: 8 characters, the
    // dot and 3 more make 12.
    EXPECT_EQ(GetModuleFileNameA(kernel, path, sizeof path), 12u);
    EXPECT_STREQ(path, "kernel32.dll");
    EXPECT_TRUE(FreeLibrary(kernel));

    // A folder or another extension is a file for the loader, not the library.
    EXPECT_EQ(LoadLibraryA("C:\\WINDOWS\\system32\\kernel32.dll"), nullptr);
    EXPECT_EQ(LoadLibraryA("kernel32.dll.so"), nullptr);
}

TEST(SystemModules, TheSwitchHidesALibraryOrOneFunction) {
    const struct {
        // Either a library name, or a library and one function joined by an exclamation mark.
        // Library names match in any case, but function names keep theirs, so hiding globalalloc
        // leaves GlobalAlloc visible.
        const char* hidden;
        bool libraryLoads;
        bool functionFound;
    } cases[] = {
        {"kernel32.dll", false, false},
        {"KERNEL32.DLL", false, false},
        {"kernel32.dll!GlobalAlloc", true, false},
        {"kernel32.dll!GlobalFree", true, true},
        {"kernel32.dll!globalalloc", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hidden);
        VxHideSystemModule(c.hidden, TRUE);
        SetLastError(0);
        HMODULE kernel = LoadLibraryA("kernel32.dll");
        EXPECT_EQ(kernel != nullptr, c.libraryLoads);
        if (!kernel)
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        else
            EXPECT_EQ(GetProcAddress(kernel, "GlobalAlloc") != nullptr, c.functionFound);
        // Undoes the switch and then proves that it did, since a name left hidden would spoil the
        // following rows and tests.
        VxHideSystemModule(c.hidden, FALSE);
        kernel = LoadLibraryA("kernel32.dll");
        ASSERT_NE(kernel, nullptr);
        EXPECT_NE(GetProcAddress(kernel, "GlobalAlloc"), nullptr);
    }
}

TEST(ComLibrary, InitialiseCountsPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // A nested call reports S_FALSE but still counts, so it needs its own CoUninitialize. S_OK
    // after two of them shows that the count returned to zero.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

} // namespace
