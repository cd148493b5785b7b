// The four exports of every plug-in module, called directly as a loader and
// vxregsvr call them: what DllGetClassObject hands out and answers, the keys
// DllRegisterServer writes and DllUnregisterServer removes, and a refused
// registration.
#include "tests/support/vxtest.h"

#include <gtest/gtest.h>

#include <platform/com.h>
#include <platform/kernel.h>
#include <platform/registry.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// What the tests expect of one class. The CLSID is kept as text because it serves both as a GUID
// to parse and as the last part of a registry key.
struct PlugInClass {
    const char* clsid;
    const char* description;
    std::vector<const char*> interfaces; // each hands out an object
};

// One test parameter: a module file and the answers expected from it, written out here and not
// taken from the module's own description.
struct PlugInModule {
    const char* file;
    std::vector<PlugInClass> classes;
    HRESULT unknownClass;     // DllGetClassObject for a class the module does not have
    HRESULT unknownInterface; // ... for one of its classes and an interface it does not offer
    const char* moreKey;      // a key of the module's own written beside the plug-in keys, or null
};

// GoogleTest finds this by argument lookup and prints the file name for a parameter where it would
// otherwise print raw bytes.
void PrintTo(const PlugInModule& module, std::ostream* out) {
    *out << module.file;
}

const char kProcessorStream[] = "{64DCBAA1-F292-11D2-8C47-004005410ED2}";
const char kMailStream[] = "{7273E110-F857-11D4-BF18-00B0D04B6525}";
const char kEngine[] = "{E20DFE6A-EB73-11D2-AF1C-0000C09D15A3}";
// Listed by no row below, so it serves both as an unknown class and as an unknown interface.
const char kNobodysGuid[] = "{0B4D2E6F-8A1C-4E3B-9D5F-7C2A1E0F3B64}";

// Each row needs at least one class, and its first class at least one interface, because some
// tests use the front elements without checking.
const PlugInModule kModules[] = {
    {"VxHttpProcessor.so",
     {{"{FC5CF622-F336-11D2-8C47-004005410ED2}", "Torlesk HTTP Message Processor", {kProcessorStream}}},
     CLASS_E_CLASSNOTAVAILABLE,
     E_NOINTERFACE,
     nullptr},
    {"VxMailProcessor.so",
     {{"{7273E112-F857-11D4-BF18-00B0D04B6525}", "Torlesk SMTP Processor", {kMailStream}},
      {"{7273E111-F857-11D4-BF18-00B0D04B6525}", "Torlesk POP3 Processor", {kMailStream}}},
     CLASS_E_CLASSNOTAVAILABLE,
     E_NOINTERFACE,
     nullptr},
    {"VxDeflateEngine.so",
     {{"{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B01}", "Torlesk General Codec Engine", {kEngine}}},
     CLASS_E_CLASSNOTAVAILABLE,
     E_NOINTERFACE,
     "SOFTWARE\\Torlesk\\CODEC\\{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B01}"},
    {"VxImageEngine.so",
     {{"{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B02}", "Torlesk Image Codec Engine", {kEngine}}},
     CLASS_E_CLASSNOTAVAILABLE,
     E_NOINTERFACE,
     "SOFTWARE\\Torlesk\\CODEC\\{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B02}"},
    {"VxBrotliEngine.so",
     {{"{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B03}", "Torlesk Brotli Codec Engine", {kEngine}}},
     CLASS_E_CLASSNOTAVAILABLE,
     E_NOINTERFACE,
     "SOFTWARE\\Torlesk\\CODEC\\{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B03}"},
    {"VxZstdEngine.so",
     {{"{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B04}", "Torlesk Zstandard Codec Engine", {kEngine}}},
     CLASS_E_CLASSNOTAVAILABLE,
     E_NOINTERFACE,
     "SOFTWARE\\Torlesk\\CODEC\\{5E0B6F31-2C4D-4B8A-9F61-7A3C2D1E0B04}"},
    // The stream helper hands out one object per interface and answers 1 for
    // anything else.
    {"VxStreamHelper.so",
     {{"{7045072C-E06B-11D2-8086-00AA00B683E1}",
       "Torlesk Stream Helper Class Library",
       {"{70450721-E06B-11D2-8086-00AA00B683E1}", "{5820E552-FF22-11D2-BB71-004005413BB8}",
        "{F3C8F3F0-4F3E-11D3-B069-00AA00B683E1}"}}},
     S_FALSE,
     S_FALSE,
     nullptr},
};

// The text is plain ASCII, so widening it character by character is enough. ASSERT_EQ cannot be
// used in a function that returns a value, so a malformed text is recorded as a failure and the
// test goes on.
GUID Guid(const char* text) {
    const std::u16string wide(text, text + std::char_traits<char>::length(text));
    GUID guid{};
    EXPECT_EQ(CLSIDFromString(wide.c_str(), &guid), S_OK) << text;
    return guid;
}

// The key path is spelled out again here, so a changed path in the modules makes these tests fail.
std::string PlugInKey(const char* clsid) {
    return std::string("SOFTWARE\\Torlesk\\PlugIns\\") + clsid;
}

// The default value of an HKLM key, or nothing when the key is missing.
std::optional<std::string> DefaultText(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    char text[MAX_PATH] = {};
    // The size goes in as the buffer's capacity. A longer value makes the query fail, and the
    // marker text below is returned.
    DWORD size = sizeof text, type = 0;
    const LSTATUS status =
        RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    // The marker keeps a key with a missing or wrong default value apart from a missing key, and
    // matches none of the expected texts.
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return "<not a REG_SZ default value>";
    return std::string(text);
}

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Loads the parameter's module from its file and finds the four exports by name, so each test
// calls them through pointers as a loader would.
class ModuleExports : public ::testing::TestWithParam<PlugInModule> {
protected:
    void SetUp() override {
        const HMODULE module = LoadLibraryA(Path().c_str());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the bodies can
        // call the pointers without checking them.
        ASSERT_NE(module, nullptr) << Path();
        m_getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
        m_canUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
        m_register = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(module, "DllRegisterServer"));
        // Both registration functions take nothing and return an HRESULT, so one pointer type
        // serves for the two.
        m_unregister = reinterpret_cast<LPFNREGISTERSERVER>(GetProcAddress(module, "DllUnregisterServer"));
        ASSERT_TRUE(m_getClassObject && m_canUnloadNow && m_register && m_unregister);
    }
    // Used to load the module and again as the expected InprocServer32 text, so the library
    // directory must be spelled as the module reports its own path.
    std::string Path() const { return vxtest::LibDir() + "/" + GetParam().file; }

    LPFNGETCLASSOBJECT m_getClassObject = nullptr;
    LPFNCANUNLOADNOW m_canUnloadNow = nullptr;
    LPFNREGISTERSERVER m_register = nullptr;
    LPFNREGISTERSERVER m_unregister = nullptr;
};

TEST_P(ModuleExports, RegistrationWritesEachClassWithTheModulePathAndUnregistrationRemovesIt) {
    ASSERT_EQ(m_register(), S_OK);
    for (const PlugInClass& c : GetParam().classes) {
        // An empty optional is unequal to a text, so a missing key fails here without a separate
        // check.
        EXPECT_EQ(DefaultText(PlugInKey(c.clsid)), c.description);
        EXPECT_EQ(DefaultText(PlugInKey(c.clsid) + "\\InprocServer32"), Path());
    }
    if (GetParam().moreKey) {
        EXPECT_TRUE(KeyExists(GetParam().moreKey));
    }

    EXPECT_EQ(m_unregister(), S_OK);
    for (const PlugInClass& c : GetParam().classes)
        EXPECT_FALSE(KeyExists(PlugInKey(c.clsid))) << c.clsid;
    if (GetParam().moreKey) {
        EXPECT_FALSE(KeyExists(GetParam().moreKey));
    }
    EXPECT_EQ(m_unregister(), S_OK) << "nothing left to remove is no failure";
}

TEST_P(ModuleExports, ARegistryThatRefusesWritesFailsRegistrationWithSelfRegEClass) {
    const auto machine = std::filesystem::path(vxtest::StateRoot()) / "machine";
    std::filesystem::create_directories(machine);
    // The registry refuses machine-wide writes while this file is present. The stream is a
    // temporary, so the file is written and closed before registration starts.
    std::ofstream(machine / "hive.readonly").put('\n');
    EXPECT_EQ(m_register(), SELFREG_E_CLASS);
    // The very first write is refused, so not even the first class may have left a key behind.
    EXPECT_FALSE(KeyExists(PlugInKey(GetParam().classes.front().clsid)));
}

TEST_P(ModuleExports, EachCallHandsOutANewObjectHoldingOneReference) {
    for (const PlugInClass& c : GetParam().classes) {
        for (const char* iid : c.interfaces) {
            IUnknown* first = nullptr;
            IUnknown* second = nullptr;
            // These are ASSERT checks because the objects are used below, and a failed call would
            // leave a null pointer to call through.
            ASSERT_EQ(m_getClassObject(Guid(c.clsid), Guid(iid), reinterpret_cast<void**>(&first)), S_OK)
                << iid;
            ASSERT_EQ(m_getClassObject(Guid(c.clsid), Guid(iid), reinterpret_cast<void**>(&second)), S_OK);
            ASSERT_NE(first, nullptr);
            // Both objects are alive here, so different addresses prove that they are two objects.
            // Had the first been released already, its address might have been used again.
            EXPECT_NE(first, second);
            // A count of 2 after one AddRef shows that the object came with exactly one reference.
            // The two releases then give 1 and 0, and the second object still holds its own
            // reference.
            EXPECT_EQ(first->AddRef(), 2u) << iid;
            EXPECT_EQ(first->Release(), 1u);
            EXPECT_EQ(first->Release(), 0u);
            EXPECT_EQ(second->Release(), 0u);
        }
    }
}

TEST_P(ModuleExports, UnknownClassesAndInterfacesGetNoObject) {
    const GUID known = Guid(GetParam().classes.front().clsid);
    const GUID iid = Guid(GetParam().classes.front().interfaces.front());
    // Starts from a non-null value so that the null check below proves the export wrote to it.
    void* object = reinterpret_cast<void*>(1);
    // The expected answer may be S_FALSE, which counts as success in COM, so the pointer has to be
    // checked as well as the result.
    EXPECT_EQ(m_getClassObject(Guid(kNobodysGuid), iid, &object), GetParam().unknownClass);
    EXPECT_EQ(object, nullptr);
    // The call before cleared the pointer, so it is set again; otherwise the second null check
    // would prove nothing.
    object = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_getClassObject(known, Guid(kNobodysGuid), &object), GetParam().unknownInterface);
    EXPECT_EQ(object, nullptr);
    // The class and interface are both good here, leaving the null out pointer as the only reason
    // to fail.
    EXPECT_EQ(m_getClassObject(known, iid, nullptr), E_POINTER);
    EXPECT_EQ(m_canUnloadNow(), S_FALSE) << "a plug-in module stays loaded";
}

// Runs each test once per row. GoogleTest allows only letters, digits and underscores in a
// parameter name, so the file name is cut at its dot: "VxMailProcessor.so" becomes
// "VxMailProcessor". These names must differ between rows.
INSTANTIATE_TEST_SUITE_P(EveryModule, ModuleExports, ::testing::ValuesIn(kModules),
                         [](const ::testing::TestParamInfo<PlugInModule>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
