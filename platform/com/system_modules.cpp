/*
 * Resolves the names of built-in system libraries and their functions from constant tables of
 * names and linked-in addresses. FindSystemModule picks a library and FindSystemFunction an entry
 * in its table, and both consult HiddenNames once a name has matched. The hidden names are shared
 * by the whole process and checked at each lookup, so a change counts from the next lookup on but
 * does not withdraw an address already handed out.
 */
#include "com/system_modules.h"

#include <platform/kernel.h>
#include <platform/process.h>
#include <platform/ras.h>
#include <platform/sspi.h>
#include <platform/wininet.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <strings.h>

namespace platform {

namespace {

// Gives functions of different signatures one type for the tables. Whoever gets the address must
// cast it back to the real signature before calling.
template <class F> FARPROC Address(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

// GetProcAddress finds only what is listed here, by exact spelling. The count comes from
// std::size, so a new entry needs no other change.
const SystemFunction kKernelFunctions[] = {
    {"GetVersionExA", Address(&GetVersionExA)}, {"GlobalAlloc", Address(&GlobalAlloc)},
    {"GlobalFree", Address(&GlobalFree)},       {"GlobalLock", Address(&GlobalLock)},
    {"GlobalSize", Address(&GlobalSize)},       {"GlobalUnlock", Address(&GlobalUnlock)},
};

const SystemFunction kInternetFunctions[] = {
    {"InternetQueryOptionA", Address(&InternetQueryOptionA)},
    {"InternetSetOptionA", Address(&InternetSetOptionA)},
};

const SystemFunction kRemoteAccessFunctions[] = {
    {"RasEnumEntriesA", Address(&RasEnumEntriesA)},
};

const SystemFunction kSecurityFunctions[] = {
    {"InitSecurityInterfaceA", Address(&InitSecurityInterfaceA)},
};

// The process-status functions are not built yet: a program that loads the
// library finds none of them, as on a system whose library lacks them.
const SystemModule kModules[] = {
    {"kernel32.dll", kKernelFunctions, std::size(kKernelFunctions)},
    {"psapi.dll", nullptr, 0},
    {"wininet.dll", kInternetFunctions, std::size(kInternetFunctions)},
    {"rasapi32.dll", kRemoteAccessFunctions, std::size(kRemoteAccessFunctions)},
    {"security.dll", kSecurityFunctions, std::size(kSecurityFunctions)},
};

// Names cuts this many characters off each module name, so every entry of kModules has to end in
// ".dll".
constexpr std::string_view kExtension = ".dll";
constexpr const char* kHiddenVariable = "VX_HIDDEN_SYSTEM_MODULES";

// The sizes are compared first because a string_view need not end in a NUL; strncasecmp then stays
// within both texts.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "wininet" and "WinInet.DLL" both name "wininet.dll".
bool Names(const SystemModule& module, std::string_view name) {
    const std::string_view full = module.name;
    return EqualNoCase(name, full) || EqualNoCase(name, full.substr(0, full.size() - kExtension.size()));
}

// What the test switch hides: "module" or "module!function" texts.
class HiddenNames {
public:
    static HiddenNames& Instance() {
        static HiddenNames names;
        return names;
    }

    // Names form a set, so hiding one twice is undone by a single call. Showing a name does not
    // override the environment variable.
    void Set(std::string_view name, bool hide) {
        std::lock_guard lock(m_mutex);
        if (hide)
            m_names.emplace(Folded(name));
        else
            m_names.erase(Folded(name));
    }

    // Set by the switch, or listed in VX_HIDDEN_SYSTEM_MODULES (separated by
    // ',') for a program a test starts.
    bool Contains(std::string_view name) {
        const std::string folded = Folded(name);
        {
            std::lock_guard lock(m_mutex);
            if (m_names.count(folded))
                return true;
        }
        const char* listed = std::getenv(kHiddenVariable);
        std::string_view rest = listed ? listed : "";
        while (!rest.empty()) {
            // Without a further comma, find gives npos and the minimum takes the rest of the text.
            // In "psapi.dll,kernel32.dll!GlobalSize" the comma is at 9, so 10 characters are
            // dropped before the next round. Entries need the ".dll", since lookups ask with the
            // full module name, and spaces are not trimmed.
            const size_t comma = std::min(rest.find(','), rest.size());
            if (Folded(rest.substr(0, comma)) == folded)
                return true;
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
        return false;
    }

private:
    // Module names ignore case; a function's part keeps its own.
    static std::string Folded(std::string_view name) {
        std::string folded(name);
        // Without a '!' the whole text is folded. "PSAPI.DLL" becomes "psapi.dll", while
        // "Kernel32.dll!GlobalSize" becomes "kernel32.dll!GlobalSize".
        const size_t bang = folded.find('!');
        std::transform(folded.begin(), folded.begin() + static_cast<ptrdiff_t>(std::min(bang, folded.size())),
                       folded.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return folded;
    }

    std::mutex m_mutex;
    std::set<std::string> m_names;
};

} // namespace

// A hidden library gives the same answer as an unknown name.
const SystemModule* FindSystemModule(std::string_view name) {
    for (const SystemModule& module : kModules)
        if (Names(module, name))
            return HiddenNames::Instance().Contains(module.name) ? nullptr : &module;
    return nullptr;
}

FARPROC FindSystemFunction(const SystemModule& module, std::string_view name) {
    // A library without functions has a null table and a count of 0, which makes an empty range
    // where nothing is found.
    const auto* end = module.functions + module.count;
    const auto* found =
        std::find_if(module.functions, end, [&](const SystemFunction& f) { return f.name == name; });
    if (found == end || HiddenNames::Instance().Contains(std::string(module.name) + "!" + std::string(name)))
        return nullptr;
    return found->address;
}

} // namespace platform

// The switch lasts until it is reversed, so a test that hides a name has to show it again for
// those that follow in the process.
void VxHideSystemModule(LPCSTR lpName, BOOL bHide) {
    if (lpName)
        platform::HiddenNames::Instance().Set(lpName, bHide != FALSE);
}
