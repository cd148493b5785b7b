// VPGetClassObject against a plug-in that answers a failure yet hands back an
// object: the call fails and the object is released, not leaked. And the
// registration the loader keeps: a change to it counts at the next call.
#include "runtime/VPGetClassObject.h"

#include "tests/support/vxtest.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Used both as the registered server and by LiveObjects, so the count is asked of the same module
// that made the objects.
const std::string kModule = vxtest::LibDir() + "/vxruntime_faulty_plugin.so";

std::string PlugInKey(const char* clsid) {
    return std::string("SOFTWARE\\Torlesk\\PlugIns\\") + clsid;
}

// Writes the module's path as the unnamed value of the class's InprocServer32 key. RegCreateKeyExA
// opens a key that already exists, so a second call for the same class replaces the path. A failed
// ASSERT here leaves only this helper, not the test that called it.
void RegisterPlugIn(const char* clsid, const std::string& module = kModule) {
    const std::string key = PlugInKey(clsid) + "\\InprocServer32";
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                             static_cast<DWORD>(module.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

// Loads the module by itself to ask its exported counter, then gives that reference back. Without
// the export the result is -1, which fails a comparison with 0 instead of passing for "none left".
LONG LiveObjects() {
    HMODULE hModule = LoadLibraryA(kModule.c_str());
    const auto count = reinterpret_cast<LONG (*)()>(GetProcAddress(hModule, "VxTestLiveObjects"));
    EXPECT_NE(count, nullptr);
    const LONG nLive = count ? count() : -1;
    FreeLibrary(hModule);
    return nLive;
}

TEST(VPGetClassObject, AnObjectHandedBackWithAFailureIsReleased) {
    // The two answers differ in kind: E_NOINTERFACE is a failure code, while S_FALSE passes the
    // SUCCEEDED test. Both must come out as E_FAIL.
    const struct {
        const char* clsid;
        const char* answer;
    } cases[] = {
        {"{7C41D2A0-3B5E-4F6A-8D19-2E4B6C8A0F10}", "E_NOINTERFACE"},
        {"{7C41D2A0-3B5E-4F6A-8D19-2E4B6C8A0F11}", "S_FALSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        RegisterPlugIn(c.clsid);
        CLSID clsid{};
        // A class id in braces is 38 characters long: 32 hex digits, 4 hyphens and 2 braces. They
        // are plain ASCII, so copying char by char widens them correctly.
        ASSERT_EQ(CLSIDFromString(std::u16string(c.clsid, c.clsid + 38).c_str(), &clsid), S_OK);
        // Starts non-null so that the null expected below must have been written by the call.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(VPGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &object), E_FAIL);
        EXPECT_EQ(object, nullptr);
        // The caller got a null pointer and can't release anything, so a count of 0 means the call
        // itself did.
        EXPECT_EQ(LiveObjects(), 0);
    }
}

// What a call gives for the class: S_OK (the object released at once) or
// the failure.
HRESULT Create(const char* text) {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(std::u16string(text, text + 38).c_str(), &clsid), S_OK);
    void* object = nullptr;
    const HRESULT hr = VPGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown, &object);
    // Released whatever the result code says, so that the live count at the end of the test isn't
    // raised by this helper.
    if (object)
        static_cast<IUnknown*>(object)->Release();
    return hr;
}

TEST(VPGetClassObject, AChangedOrRemovedRegistrationCountsAtTheNextCall) {
    const char* clsid = "{7C41D2A0-3B5E-4F6A-8D19-2E4B6C8A0F12}";
    RegisterPlugIn(clsid);
    EXPECT_EQ(Create(clsid), S_OK);
    // Repeated with nothing changed, so that a registration the loader has kept is used before the
    // change below.
    EXPECT_EQ(Create(clsid), S_OK);
    // Same class, but its path now names a module that doesn't exist. A loader still relying on
    // the old path would answer S_OK.
    RegisterPlugIn(clsid, vxtest::LibDir() + "/no_such_module.so");
    EXPECT_EQ(Create(clsid), E_FAIL);
    RegisterPlugIn(clsid);
    EXPECT_EQ(Create(clsid), S_OK);
    // Deletes the class's key along with its InprocServer32 subkey, so the class is no longer
    // registered at all.
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, PlugInKey(clsid).c_str()), ERROR_SUCCESS);
    EXPECT_EQ(Create(clsid), E_FAIL);
    EXPECT_EQ(LiveObjects(), 0);
}

} // namespace
