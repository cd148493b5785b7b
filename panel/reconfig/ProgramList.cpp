/*
 * Builds the list of installed browser and mail programs from registry probes. Fill reads the
 * local endpoints from the settings, probes for versions, and passes the programs it finds to Add,
 * which hands over the endpoints and the port manager before loading the items. The endpoints
 * travel to Add through members, so they must be set before the first Add. The port manager is
 * held by reference and must outlive the list.
 */
#include "panel/reconfig/ProgramList.h"

#include "panel/reconfig/AccountManagerApp.h"
#include "panel/reconfig/HTTPPortSettings.h"
#include "panel/reconfig/IEProxyApp.h"
#include "panel/reconfig/MailPortSettings.h"
#include "panel/reconfig/MapiInternetMailApp.h"
#include "panel/reconfig/MapiProfileApp.h"
#include "panel/reconfig/MapiProfiles.h"
#include "panel/reconfig/ProgramProbe.h"
#include "panel/reconfig/SubKeyList.h"

#include <platform/process.h>

#include <algorithm>

namespace {

constexpr const char* kLocalHost = "localhost";

// The size field must be filled in before the call, or the call fails; a failure counts as not NT.
bool IsNtPlatform() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Turns "5,50,4133,2400" into "5.50.4133.2400", working on a copy so that the probed text stays as
// read.
CString WithDots(CString strVersion) {
    std::string text = strVersion.str();
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

} // namespace

CProgramList::CProgramList(CPortManager& ports, VersionReader readVersion)
    : m_ports(ports), m_readVersion(std::move(readVersion)) {}

SInstalledProgram* CProgramList::Find(const CString& strId) {
    for (SInstalledProgram& program : m_programs)
        if (program.strId == strId)
            return &program;
    // A found program is returned as a pointer into m_programs, which the next Fill invalidates.
    return nullptr;
}

void CProgramList::Add(const char* pszId, const char* pszNodeName, const CString& strVersion,
                       std::unique_ptr<CConfigurableApp> pApp, const char* pszDisplayName) {
    pApp->SetHTTPEndpoint(m_http.strHost, m_http.dwPort);
    pApp->SetPOP3Endpoint(m_pop3.strHost, m_pop3.dwPort);
    pApp->SetSMTPEndpoint(m_smtp.strHost, m_smtp.dwPort);
    pApp->SetPortManager(&m_ports);
    pApp->LoadItems(0, pszDisplayName);
    m_programs.push_back({pszId, pszNodeName, strVersion, std::move(pApp)});
}

// Follows the registration from class id to server path to the library beside it; a missing link
// in that chain means no Outlook 98.
bool CProgramList::IsOutlook98() const {
    if (!m_readVersion)
        return false;
    const CString strClsid = ProbeText("Software\\Classes\\Outlook.Application\\CLSID", "");
    if (strClsid.IsEmpty())
        return false;
    CString strServerKey;
    strServerKey.Format("Software\\Classes\\CLSID\\%s\\LocalServer32", strClsid.GetString());
    const CString strProgram = ProbeText(strServerKey, "");
    // The later of the two kinds of slash ends the folder, so "C:\Office\OUTLOOK.EXE" leads to
    // "C:\Office\OUTLLIB.DLL". A path without a slash gives -1 and is refused.
    const int nSlash = std::max(strProgram.ReverseFind('\\'), strProgram.ReverseFind('/'));
    if (nSlash < 0)
        return false;
    DWORD dwMajor = 0, dwMinor = 0;
    // The numbers are looked at only after the reader succeeds: 8.4 passes, 8.3 and 9.0 do not.
    return m_readVersion(strProgram.Left(nSlash + 1) + "OUTLLIB.DLL", dwMajor, dwMinor) && dwMajor == 8 &&
           dwMinor > 3;
}

void CProgramList::Fill() {
    m_programs.clear();
    DWORD dwClientPort = 0, dwEnabled = 0;
    // The settings objects live only in this block, so the values needed later are copied out. A
    // throw leaves the list empty, as it was cleared first.
    try {
        CHTTPPortSettings http;
        CMailPortSettings mail;
        dwClientPort = http.m_dwClientPort;
        dwEnabled = http.m_dwEnabled;
        m_http = {kLocalHost, http.m_dwClientPort};
        m_pop3 = {kLocalHost, mail.m_dwPOP3ClientPort};
        m_smtp = {kLocalHost, mail.m_dwSMTPClientPort};
    } catch (...) {
        return;
    }
    // With acceleration off, a zero port does not stop the run, because the browser is then not
    // added.
    if (dwEnabled && !dwClientPort)
        return;
    const bool bNt = IsNtPlatform();
    const CString strBrowser = ProbeText("SOFTWARE\\Microsoft\\Internet Explorer", "Version");
    const CString strMediaVer = ProbeText("SOFTWARE\\Microsoft\\Outlook Express", "MediaVer");
    const CString strOffice8 = ProbeText("SOFTWARE\\Microsoft\\Office\\8.0\\Outlook", "Internet Mail");
    const CString strOffice9 = ProbeText("SOFTWARE\\Microsoft\\Office\\9.0\\Outlook", "Internet Mail");
    const CString strOffice10 = ProbeText("SOFTWARE\\Microsoft\\Office\\10.0\\Outlook", "Internet Mail");
    const CString strMapixVer = ProbeText("SOFTWARE\\Microsoft\\Windows Messaging Subsystem", "MAPIXVER");

    const bool bBrowser = !strBrowser.IsEmpty();
    // The emptiness test must come first, since it guards the look at the first character.
    const bool bBrowser4 = bBrowser && strBrowser[0] == '4';
    const bool bOutlookExpress = bBrowser && (bBrowser4 || !strMediaVer.IsEmpty());
    // A version 4 browser lends its own version to Outlook Express, even when MediaVer is there
    // too.
    const CString strOutlookExpressVersion = bBrowser4 ? strBrowser : strMediaVer;

    if (bBrowser && dwEnabled) {
        auto pBrowser = std::make_unique<CIEProxyApp>();
        pBrowser->SetVersion(strBrowser);
        Add("ie", "Internet Explorer", strBrowser, std::move(pBrowser), "Internet Explorer");
    }
    if (bOutlookExpress)
        Add("oe", "Outlook Express", WithDots(strOutlookExpressVersion),
            std::make_unique<CAccountManagerApp>("Software\\Microsoft\\Internet Account Manager\\Accounts",
                                                 "Software\\Torlesk\\VPOutlookExpressApp"),
            "Outlook Express");

    const char* pszProfilesRoot = bNt ? kProfilesRootNT : kProfilesRoot95;
    // The first version found decides: with 10.0 present but no profiles, no Outlook is listed and
    // the older ones are not tried.
    if (!strOffice10.IsEmpty()) {
        CSubKeyList profiles;
        profiles.Open(HKEY_CURRENT_USER, pszProfilesRoot);
        for (int i = 0; i < profiles.GetCount(); ++i)
            Add(CString("outlook2002/") + profiles.GetAt(i), "Outlook 2002", "10.0",
                std::make_unique<CMapiProfileApp>(pszProfilesRoot, profiles.GetAt(i)), "Outlook");
    } else if (!strOffice9.IsEmpty()) {
        Add("outlook2000", "Outlook 2000", "9.0",
            std::make_unique<CAccountManagerApp>(
                "Software\\Microsoft\\Office\\Outlook\\OMI Account Manager\\Accounts",
                "Software\\Torlesk\\VPOutlook00App"),
            "Outlook");
    } else if (!strOffice8.IsEmpty() && IsOutlook98()) {
        Add("outlook98-mapi", "Outlook 97/98", strMapixVer,
            std::make_unique<CMapiInternetMailApp>(pszProfilesRoot), "Outlook");
        // The item count is known only after Add has loaded the items, so the entry is added first
        // and taken back when empty. Add has just pushed it, so back() is valid.
        if (m_programs.back().pApp->GetItemCount() == 0) {
            m_programs.pop_back();
            Add("outlook98", "Outlook 97/98", strOffice8,
                std::make_unique<CAccountManagerApp>(
                    "Software\\Microsoft\\Office\\8.0\\Outlook\\OMI Account Manager\\Accounts",
                    "Software\\Microsoft\\Office\\8.0\\Outlook\\Internet Account Manager\\Accounts",
                    "Software\\Torlesk\\VPOutlook98App"),
                "Outlook");
        }
    }
}
