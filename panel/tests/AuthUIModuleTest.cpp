// VxPanel as an installation registers it and a login worker creates it.
#include "panel/VxPanelLib.h"

#include "tests/support/vxtest_modules.h"
#include "tests/support/vxtest_registry_snapshot.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

namespace {

using vxtest::registry::Snapshot;
using vxtest::registry::Value;

// The braced GUID is the same one CLSID_AuthUI has to carry, since activation builds this key from
// the class id it is given.
constexpr char kClassKey[] = "CLSID\\{897FFCBE-B275-46B5-97EB-52BBF386EBF0}";
constexpr char kRadiusAuth[] = "SOFTWARE\\Torlesk\\Client\\RadiusAuth";

// A REG_SZ value is stored with its terminating zero, so expected data must count it: Text("Both")
// is five bytes, not four.
std::string Text(const std::string& text) {
    return text + '\0';
}

// REG_DWORD data is compared as the raw bytes of the number in memory, four in all.
std::string Dword(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

// Takes a snapshot of each key tree after registration and again after unregistration, so a
// missing, extra or changed entry shows up as a difference. Registration is asserted because
// nothing later means anything without it.
TEST(AuthUIModule, RegistrationWritesTheClassAndKeepsTheProductsKeyAtUnregistration) {
    ASSERT_EQ(vxtest::RegisterModule("VxPanel.so"), 0);
    const std::string path = vxtest::ModulePath("VxPanel.so");
    // Each entry pairs a key path with its values as name, type and data. An empty name is the
    // key's default value, and Programmable is expected to exist with no values at all.
    // InprocServer32 must hold the full module path, because activation loads exactly what is
    // written there.
    const Snapshot expectedClass = {
        {kClassKey, {{"", REG_SZ, Text("AuthUI Class")}}},
        {std::string(kClassKey) + "\\InprocServer32",
         {{"", REG_SZ, Text(path)}, {"ThreadingModel", REG_SZ, Text("Both")}}},
        {std::string(kClassKey) + "\\ProgID", {{"", REG_SZ, Text("AuthDlg.AuthUI.1")}}},
        {std::string(kClassKey) + "\\Programmable", {}},
        {std::string(kClassKey) + "\\TypeLib",
         {{"", REG_SZ, Text("{1988654A-7BB0-448D-A948-B79E1C1728DA}")}}},
        {std::string(kClassKey) + "\\VersionIndependentProgID", {{"", REG_SZ, Text("AuthDlg.AuthUI")}}},
    };
    EXPECT_EQ(vxtest::registry::Take(HKEY_CLASSES_ROOT, kClassKey), expectedClass);
    const Snapshot expectedProgID = {
        {"AuthDlg.AuthUI.1", {{"", REG_SZ, Text("AuthUI Class")}}},
        {"AuthDlg.AuthUI.1\\CLSID", {{"", REG_SZ, Text("{897FFCBE-B275-46B5-97EB-52BBF386EBF0}")}}},
    };
    EXPECT_EQ(vxtest::registry::Take(HKEY_CLASSES_ROOT, "AuthDlg.AuthUI.1"), expectedProgID);
    const Snapshot expectedIndependent = {
        {"AuthDlg.AuthUI", {{"", REG_SZ, Text("AuthUI Class")}}},
        {"AuthDlg.AuthUI\\CLSID", {{"", REG_SZ, Text("{897FFCBE-B275-46B5-97EB-52BBF386EBF0}")}}},
        {"AuthDlg.AuthUI\\CurVer", {{"", REG_SZ, Text("AuthDlg.AuthUI.1")}}},
    };
    EXPECT_EQ(vxtest::registry::Take(HKEY_CLASSES_ROOT, "AuthDlg.AuthUI"), expectedIndependent);
    const Snapshot expectedProduct = {{kRadiusAuth, {{"SavePasswd", REG_DWORD, Dword(1)}}}};
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE, kRadiusAuth), expectedProduct);

    ASSERT_EQ(vxtest::UnregisterModule("VxPanel.so"), 0);
    // An empty snapshot stands for a key that is gone, subkeys included.
    EXPECT_EQ(vxtest::registry::Take(HKEY_CLASSES_ROOT, kClassKey), Snapshot{});
    EXPECT_EQ(vxtest::registry::Take(HKEY_CLASSES_ROOT, "AuthDlg.AuthUI.1"), Snapshot{});
    EXPECT_EQ(vxtest::registry::Take(HKEY_CLASSES_ROOT, "AuthDlg.AuthUI"), Snapshot{});
    // Compared with the same expectation as before unregistering, so the value must survive
    // unchanged, not merely the key.
    EXPECT_EQ(vxtest::registry::Take(HKEY_LOCAL_MACHINE, kRadiusAuth), expectedProduct) << "never removed";
    // Removing the class must stop at its own key: the shared CLSID parent holds other classes and
    // has to stay.
    HKEY classes = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &classes), ERROR_SUCCESS);
    RegCloseKey(classes);
}

TEST(AuthUIModule, AWorkerCreatesItRunsItAndAsksForTheInterface) {
    IUnknown* unknown = nullptr;
    // Before registration the lookup finds no InprocServer32 path, so this also proves that the
    // later success comes from registering and not from leftover state.
    EXPECT_EQ(
        CoCreateInstance(CLSID_AuthUI, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
        REGDB_E_CLASSNOTREG);
    ASSERT_EQ(vxtest::RegisterModule("VxPanel.so"), 0);

    ASSERT_EQ(
        CoCreateInstance(CLSID_AuthUI, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
        S_OK);
    EXPECT_EQ(OleRun(unknown), S_OK);
    IAuthUI* auth = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IAuthUI, reinterpret_cast<void**>(&auth)), S_OK);
    // The interface pointer holds its own reference, so the first one can go and the object lives
    // on through auth.
    unknown->Release();
    IClassFactory* wrong = nullptr;
    EXPECT_EQ(auth->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);

    // A second object shares the process's one session.
    IAuthUI* second = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_AuthUI, nullptr, CLSCTX_INPROC_SERVER, IID_IAuthUI,
                               reinterpret_cast<void**>(&second)),
              S_OK);
    // The status starts at 1, is set to 0 through one object and read back through the other,
    // which shows it isn't kept per object.
    EXPECT_EQ(auth->GetLastStatus(), 1);
    auth->SetLastStatus(0);
    EXPECT_EQ(second->GetLastStatus(), 0);
    EXPECT_EQ(second->IsEnabled(), 0);

    // The module answers by its lock count: objects and server locks.
    HMODULE module = GetModuleHandleA(vxtest::ModulePath("VxPanel.so").c_str());
    // GetModuleHandleA finds only modules already loaded, so a handle here means activation left
    // the module in the process.
    ASSERT_NE(module, nullptr);
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE);
    // A return of 0 means no stray references: creation gave one, QueryInterface a second, the
    // release of unknown took one back, and the refused interface added none.
    EXPECT_EQ(second->Release(), 0u);
    EXPECT_EQ(auth->Release(), 0u);
    EXPECT_EQ(canUnload(), S_OK);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(CoGetClassObject(CLSID_AuthUI, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // With both objects gone, only the server lock can hold the module now. The factory pointer
    // itself doesn't count, as the S_OK after unlocking shows while it is still held.
    EXPECT_EQ(canUnload(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(canUnload(), S_OK);
    IUnknown* aggregated = reinterpret_cast<IUnknown*>(factory);
    // unknown still has the old address from the first creation, so finding it null afterwards
    // proves that the factory clears the output when it refuses an outer object.
    EXPECT_EQ(factory->CreateInstance(aggregated, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(unknown, nullptr);
    factory->Release();
}

} // namespace
