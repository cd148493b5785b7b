/*
 * Checks that class creation follows the registry's InprocServer32 entry to a module, loads it and
 * uses its class factory. RegisterServer writes those entries, and vxcom_test_module.so must lie
 * in the test library folder. The steps of the first test build on each other: the class must
 * start out unregistered, then gets an unloadable path and then the real one. The second test
 * registers its own class and does not need the first.
 */
#include <platform/com.h>
#include <platform/registry.h>

#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// {6A3F0F10-5B2C-4C1E-9D7A-0B1C2D3E4F50}: the test module's class.
constexpr CLSID kClsid = {0x6A3F0F10, 0x5B2C, 0x4C1E, {0x9D, 0x7A, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x50}};
// {6A3F0F10-5B2C-4C1E-9D7A-0B1C2D3E4F51}: its faulty class, whose class object
// is reported with success but never given.
constexpr CLSID kNullObjectClsid = {
    0x6A3F0F10, 0x5B2C, 0x4C1E, {0x9D, 0x7A, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x51}};

// A failed ASSERT leaves only this helper, and the calling test runs on.
void RegisterServer(const std::string& path, const char* clsid = "{6A3F0F10-5B2C-4C1E-9D7A-0B1C2D3E4F50}") {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT,
                              ("CLSID\\" + std::string(clsid) + "\\InprocServer32").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The null name writes the key's default value, and the extra byte stores the NUL.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                             static_cast<DWORD>(path.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(Activation, CreatesThroughTheRegisteredModulesClassFactory) {
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);

    RegisterServer("/nonexistent/module.so");
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)),
              CO_E_DLLNOTFOUND);

    RegisterServer(vxtest::LibDir() + "/vxcom_test_module.so");
    ASSERT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);
    // Reaching 0 shows that the creation left the caller's reference as the only one.
    EXPECT_EQ(object->Release(), 0u);
    // The class is registered by now, but only for in-process use, so asking for a local server
    // still finds none.
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    // The pointer still holds its old value here, so the null check below proves that the failed
    // call cleared it.
    EXPECT_EQ(CoCreateInstance(kClsid, nullptr, CLSCTX_ALL, IID_IStream, reinterpret_cast<void**>(&object)),
              E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);

    IClassFactory* factory = nullptr;
    EXPECT_EQ(CoGetClassObject(kClsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_NE(factory, nullptr);
}

TEST(Activation, AModuleThatGivesNoClassObjectFailsTheCreationAndCrashesNothing) {
    RegisterServer(vxtest::LibDir() + "/vxcom_test_module.so", "{6A3F0F10-5B2C-4C1E-9D7A-0B1C2D3E4F51}");
    // Starts as its own address, merely to be non-null, so that the null at the end must come from
    // the call.
    IUnknown* object = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(CoCreateInstance(kNullObjectClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              E_UNEXPECTED);
    EXPECT_EQ(object, nullptr);
}

} // namespace
