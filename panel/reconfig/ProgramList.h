#pragma once

// The browser and mail programs installed on the machine, each made as a
// configurable program the way the programs page makes them: the local
// proxy's endpoints from the product's settings (host "localhost", ports
// HTTPSettings ClientPort, MAILSettings POP3ClientPort and SMTPClientPort),
// the port manager for the mail programs, the browser's version, and
// LoadItems with the display name.
//
// Which programs: the browser when its `Version` is not empty and web
// acceleration is on (`Enabled`); when web acceleration is on without a
// local HTTP port, nothing at all. Outlook Express when the browser is there
// and either its version starts with "4" or Outlook Express's `MediaVer` is
// not empty. Then one Outlook: 2002 (one program per MAPI profile), else
// 2000, else 97/98 (its Internet Mail services when any profile has one,
// else its account managers). Outlook 97/98 counts only when the Outlook
// library beside the registered Outlook program has version 8 with a minor
// version above 3.

#include "panel/reconfig/ConfigurableApp.h"

#include <functional>
#include <memory>
#include <vector>

class CPortManager;

struct SInstalledProgram {
    CString strId;       // a short name for tools: ie, oe, outlook2002/<profile>, outlook2000, outlook98,
                         // outlook98-mapi
    CString strNodeName; // as the programs page names it
    CString strVersion;  // as the programs page shows it
    std::unique_ptr<CConfigurableApp> pApp;
};

class CProgramList {
public:
    // The file version of a library, major and minor; false when it has none
    // that can be read. The platform keeps no version resources, so the
    // creator says how to learn it; without a reader Outlook 97/98 is absent.
    using VersionReader = std::function<bool(const CString& strPath, DWORD& dwMajor, DWORD& dwMinor)>;

    explicit CProgramList(CPortManager& ports, VersionReader readVersion = {});

    // Finds the programs and loads their items.
    void Fill();

    std::vector<SInstalledProgram>& GetPrograms() { return m_programs; }
    // The program of that id, or null.
    SInstalledProgram* Find(const CString& strId);

private:
    void Add(const char* pszId, const char* pszNodeName, const CString& strVersion,
             std::unique_ptr<CConfigurableApp> pApp, const char* pszDisplayName);
    bool IsOutlook98() const;

    CPortManager& m_ports;
    VersionReader m_readVersion;
    SEndpoint m_http, m_pop3, m_smtp;
    std::vector<SInstalledProgram> m_programs;
};
