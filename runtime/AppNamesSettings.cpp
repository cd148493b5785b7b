/*
 * Ties the registry value ClientAppName to its string and its two flags; Exchange's arguments
 * choose the kind of pass.
 */
#include "runtime/AppNamesSettings.h"

CAppNamesSettings::CAppNamesSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\AppNames");
}

CAppNamesSettings::~CAppNamesSettings() {
    // The virtual call still reaches this class's own Exchange here.
    Exchange(FALSE, FALSE, TRUE);
}

void CAppNamesSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "ClientAppName", m_strClientAppName,
                  m_bClientAppNamePresent, m_bClientAppNameChanged);
}
