/*
 * Ties two DWORD values of one machine-wide key to members with present and changed flags, using
 * one Exchange pass for both.
 */
#include "panel/reconfig/PortMappingSettings.h"

CPortMappingSettings::CPortMappingSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping");
}

CPortMappingSettings::~CPortMappingSettings() {
    // Called here because a base destructor could no longer reach this class's Exchange.
    Exchange(FALSE, FALSE, TRUE);
}

void CPortMappingSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "AvailPorts", m_dwAvailPorts, m_bAvailPortsPresent,
                  m_bAvailPortsChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "BasePort", m_dwBasePort, m_bBasePortPresent,
                  m_bBasePortChanged);
}
