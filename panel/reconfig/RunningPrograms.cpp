/*
 * Asks the detector about all known programs in one call and turns its flags into display names.
 * The browser gets a second test by its window, and the single-program test searches the list that
 * Find makes. COM must be initialised on the calling thread, or the detector cannot be created.
 */
#include "panel/reconfig/RunningPrograms.h"

#include "proclist/VxProcessListLib.h"

#include <platform/windows.h>

#include <algorithm>
#include <iterator>

namespace {

struct SKnownProgram {
    const char* pszProcess;
    const char* pszDisplayName;
};

constexpr SKnownProgram kPrograms[] = {
    {"Iexplore.exe", "Internet Explorer"},
    {"msimn.exe", "Outlook Express"},
    {"Outlook.exe", "Outlook"},
    {"netscape.exe", "Netscape Application (Browser or Messenger)"},
};
// The browser's index in kPrograms; it must follow its row if the table is reordered.
constexpr int kBrowser = 0;

} // namespace

CRunningPrograms::enResult CRunningPrograms::Find(std::vector<CString>& running) {
    running.clear();
    IProcessCheck* pCheck = nullptr;
    if (FAILED(CoCreateInstance(CLSID_VxProcessListImpl, nullptr, CLSCTX_INPROC_SERVER, IID_IProcessCheck,
                                reinterpret_cast<void**>(&pCheck))) ||
        !pCheck)
        return RP_UNKNOWN;
    LPCSTR names[std::size(kPrograms)];
    // Same order as the table, so that found[i] belongs to kPrograms[i].
    std::transform(std::begin(kPrograms), std::end(kPrograms), names,
                   [](const SKnownProgram& program) { return program.pszProcess; });
    LONG nCount = static_cast<LONG>(std::size(kPrograms));
    LONG found[std::size(kPrograms)] = {};
    const HRESULT hr = pCheck->FindRunning(names, &nCount, found);
    pCheck->Release();
    if (FAILED(hr))
        return RP_UNKNOWN;
    for (size_t i = 0; i < std::size(kPrograms); ++i)
        if (found[i])
            running.emplace_back(kPrograms[i].pszDisplayName);
    // Only when the process was not found, so that the browser is not listed twice.
    if (!found[kBrowser] && FindWindowA("IEFrame", nullptr))
        running.emplace_back(kPrograms[kBrowser].pszDisplayName);
    return running.empty() ? RP_NONE_RUNNING : RP_RUNNING;
}

bool CRunningPrograms::IsRunning(const CString& strDisplayName) {
    std::vector<CString> running;
    Find(running);
    return std::find(running.begin(), running.end(), strDisplayName) != running.end();
}
