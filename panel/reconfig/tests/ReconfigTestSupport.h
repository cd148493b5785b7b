#pragma once

// What the reconfiguration tests share: fixtures seeded as REGEDIT4 text, the
// port-mapping tables and mask as the registry holds them, and a clean
// registry for each test.

#include "tests/support/vxtest_registry_snapshot.h"

#include <platform/reg_file.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>

namespace reconfigtest {

inline void Seed(const std::string& text) {
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile("REGEDIT4\n" + text, error)) << error.line << ": " << error.message;
}

// A value of an HKCU key as (type, bytes); nothing when it is absent.
inline std::optional<std::pair<DWORD, std::string>> Value(const std::string& path, const char* name) {
    return vxtest::registry::GetAt(HKEY_CURRENT_USER, path, name);
}

// The stored bytes of a number and of a text with its NUL.
inline std::string Dword(DWORD value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
inline std::string Text(const char* text) {
    return std::string(text) + '\0';
}

// A program as its creators make it: the local proxy's endpoints and the
// port manager.
template <class App, class Ports> void Prepare(App& app, Ports& ports) {
    app.SetHTTPEndpoint("localhost", 8080);
    app.SetPOP3Endpoint("localhost", 110);
    app.SetSMTPEndpoint("localhost", 25);
    app.SetPortManager(&ports);
}

// Seeds one of the .reg files of tests/fixtures.
inline void SeedFixture(const char* pszName) {
    std::ifstream file(std::string(VX_RECONFIG_FIXTURES) + "/" + pszName);
    ASSERT_TRUE(file) << pszName;
    std::stringstream text;
    text << file.rdbuf();
    platform::RegFileError error;
    ASSERT_TRUE(platform::ImportRegFile(text.str(), error))
        << pszName << ":" << error.line << ": " << error.message;
}

// A snapshot without the values named "Bound": what enabling and disabling
// may leave changed in another program's keys.
inline vxtest::registry::Snapshot WithoutBound(vxtest::registry::Snapshot snapshot) {
    return vxtest::registry::WithoutValues(std::move(snapshot), "Bound");
}

// The user's POP3 or SMTP table as the registry holds it: name -> text.
inline std::map<std::string, std::string> StoredTable(const char* pszProtocol) {
    std::map<std::string, std::string> table;
    const std::string path =
        std::string("SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\") + pszProtocol;
    const auto snapshot = vxtest::registry::Take(HKEY_CURRENT_USER, path.c_str());
    if (const auto it = snapshot.find(path); it != snapshot.end())
        for (const auto& value : it->second)
            table[value.name] = value.data.substr(0, value.data.find('\0'));
    return table;
}

// The machine's AvailPorts mask; nothing when it is absent.
inline std::optional<DWORD> StoredMask() {
    const auto value = vxtest::registry::GetAt(
        HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping", "AvailPorts");
    if (!value || value->first != REG_DWORD || value->second.size() != 4)
        return std::nullopt;
    DWORD mask = 0;
    std::memcpy(&mask, value->second.data(), 4);
    return mask;
}

// Every test starts from a registry without the product's and the other
// programs' keys.
class RegistryTest : public testing::Test {
protected:
    void TearDown() override {
        for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
            SHDeleteKeyA(root, "SOFTWARE\\Torlesk");
            SHDeleteKeyA(root, "SOFTWARE\\Microsoft");
            SHDeleteKeyA(root, "SOFTWARE\\VxPlatform");
            SHDeleteKeyA(root, "SOFTWARE\\Friend");
        }
    }
};

} // namespace reconfigtest
