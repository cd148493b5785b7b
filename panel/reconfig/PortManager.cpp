/*
 * Hands out local ports for mail servers and keeps the entries that map them, counted by use.
 * Getting or releasing a port edits the tables in memory and notes the name in `changed`, while a
 * slot claim reaches the machine's mask at once. SaveMappings, or the destructor when something is
 * pending, merges the noted names into the registry and then clears the bits of released slots.
 * ReadState and WriteChanges take no lock themselves, so their callers must hold CPortMappingLock.
 */
#include "panel/reconfig/PortManager.h"

#include "panel/reconfig/PortMappingData.h"
#include "panel/reconfig/PortMappingLock.h"
#include "panel/reconfig/PortMappingSettings.h"
#include "runtime/WinErrorException.h"

#include <platform/registry.h>

#include <cstdlib>
#include <utility>

namespace {

constexpr DWORD kDefaultBasePort = 9000;
constexpr DWORD kHighestPort = 65535;
constexpr const char* kFriend1Key = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\FRIEND1";
constexpr const char* kFriend2Key = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\FRIEND2";
// A FRIEND2 server's default value, the path of its program's table.
constexpr DWORD kFriendPathBuffer = 256;

CString Decimal(DWORD dwValue) {
    CString strText;
    strText.Format("%lu", static_cast<unsigned long>(dwValue));
    return strText;
}

// The machine's mask and the first port of the block; a missing key reads
// as an empty mask.
DWORD ReadMachineMask(DWORD& dwBasePort) {
    try {
        CPortMappingSettings mapping;
        dwBasePort = mapping.m_dwBasePort ? mapping.m_dwBasePort : kDefaultBasePort;
        return mapping.m_dwAvailPorts;
    } catch (...) {
        dwBasePort = kDefaultBasePort;
        return 0;
    }
}

// Sets and clears bits of the machine's mask as it is now; only the mask is
// written. A machine hive that cannot be written keeps its mask: the slots
// are still protected by the entries of the user's tables.
void UpdateMachineMask(DWORD dwSet, DWORD dwClear) {
    if (!dwSet && !dwClear)
        return;
    try {
        CPortMappingSettings mapping;
        mapping.WriteChangedOnly(TRUE);
        // The mask was read anew just above, so bits claimed by other managers survive. With a
        // mask of 5, setting 2 and clearing 4 gives (5 | 2) & ~4 = 3.
        mapping.SetDword((mapping.m_dwAvailPorts | dwSet) & ~dwClear, &mapping.m_dwAvailPorts,
                         &mapping.m_bAvailPortsChanged);
        mapping.Exchange(TRUE, FALSE, FALSE);
    } catch (...) {
    }
}

} // namespace

CPortManager::CPortManager() {
    LoadMappings();
}

CPortManager::~CPortManager() {
    if (!HasUnsavedChanges())
        return;
    CPortMappingLock lock;
    WriteChanges();
}

// Drops changes not yet saved, since ReadState empties both change sets and the released slots.
// The cached friend tables go too, so ClassifyServer loads them again.
void CPortManager::LoadMappings() {
    {
        CPortMappingLock lock;
        ReadState();
    }
    m_friend1.Open(HKEY_LOCAL_MACHINE, kFriend1Key);
    m_friend2.Open(HKEY_LOCAL_MACHINE, kFriend2Key);
    m_friendTables.clear();
}

void CPortManager::ReadState() {
    for (STable* pTable : {&m_pop3, &m_smtp}) {
        pTable->map = std::make_unique<CRegStringMap>();
        pTable->map->LoadReadOnly(HKEY_CURRENT_USER, pTable->pszKey);
        pTable->changed.clear();
    }
    const DWORD dwMask = ReadMachineMask(m_dwBasePort);
    // A slot is taken if either the mask or a present entry names it. With base 9000, mask 1 and
    // an entry "9002", slots 0 and 2 are taken, and bit 2 is then added to the mask.
    const DWORD dwNamed = SlotsNamedIn(*m_pop3.map, {}) | SlotsNamedIn(*m_smtp.map, {});
    for (int i = 0; i < kSlots; ++i)
        m_bSlots[i] = ((dwMask | dwNamed) >> i) & 1;
    m_dwReleasedSlots = 0;
    // A mask that lost the slots of saved mappings gets them back.
    UpdateMachineMask(dwNamed & ~dwMask, 0);
}

// Turns entry names into slot bits: with base 9000, "9003" gives bit 3, value 8. Empty names,
// names with text after the digits and ports outside the block, such as "110", add nothing.
DWORD CPortManager::SlotsNamedIn(const CRegStringMap& map, const std::set<std::string>& skipped) const {
    DWORD dwSlots = 0;
    for (const auto& [strName, strData] : map.GetPresentEntries()) {
        char* pEnd = nullptr;
        const unsigned long ulPort = std::strtoul(strName, &pEnd, 10);
        if (strName.IsEmpty() || *pEnd || skipped.count(strName.str()))
            continue;
        if (const int nSlot = SlotOf(static_cast<DWORD>(ulPort)); nSlot >= 0)
            dwSlots |= 1u << nSlot;
    }
    return dwSlots;
}

DWORD CPortManager::SlotsNamedInRegistry() const {
    DWORD dwSlots = 0;
    for (const STable* pTable : {&m_pop3, &m_smtp}) {
        CRegStringMap stored;
        stored.LoadReadOnly(HKEY_CURRENT_USER, pTable->pszKey);
        // Names changed here are skipped because the stored table is behind for them: a port
        // released but not saved still has its entry there, which would keep the slot taken.
        dwSlots |= SlotsNamedIn(stored, pTable->changed);
    }
    return dwSlots;
}

int CPortManager::SlotOf(DWORD dwLocalPort) const {
    // The lower bound is tested first because the unsigned difference would wrap around for a
    // smaller port. With base 9000, 9031 is slot 31 and 9032 gives -1.
    if (dwLocalPort < m_dwBasePort || dwLocalPort - m_dwBasePort >= static_cast<DWORD>(kSlots))
        return -1;
    return static_cast<int>(dwLocalPort - m_dwBasePort);
}

// Checks and claims under one lock, so no other manager's claim falls in between. With mask 7 and
// slot 1 released here, 7 & ~2 leaves 5, so if nothing else names slot 1 it is handed out again.
DWORD CPortManager::AllocateSlot() {
    CPortMappingLock lock;
    DWORD dwBasePort = 0;
    // The machine's claims (less the slots freed here and not yet saved), the
    // user's saved mappings and this manager's own slots.
    DWORD dwUsed = (ReadMachineMask(dwBasePort) & ~m_dwReleasedSlots) | SlotsNamedInRegistry();
    for (int i = 0; i < kSlots; ++i)
        if (m_bSlots[i])
            dwUsed |= 1u << i;
    for (int i = 0; i < kSlots; ++i) {
        if ((dwUsed >> i) & 1 || m_dwBasePort + static_cast<DWORD>(i) > kHighestPort)
            continue;
        m_bSlots[i] = true;
        // The slot is in use again, so the next save must not clear its bit in the mask.
        m_dwReleasedSlots &= ~(1u << i);
        UpdateMachineMask(1u << i, 0);
        return m_dwBasePort + static_cast<DWORD>(i);
    }
    return 0;
}

DWORD CPortManager::GetPOP3LocalPort(LPCSTR pszServer, DWORD dwPort, BOOL bStandard) {
    return GetLocalPort(m_pop3, pszServer, dwPort, bStandard, "110");
}

DWORD CPortManager::GetSMTPLocalPort(LPCSTR pszServer, DWORD dwPort, BOOL bStandard) {
    return GetLocalPort(m_smtp, pszServer, dwPort, bStandard, "25");
}

// With bStandard, dwPort is not used; otherwise it is the server port stored in the new entry. A
// full block returns 0 before the table is touched.
DWORD CPortManager::GetLocalPort(STable& table, LPCSTR pszServer, DWORD dwPort, BOOL bStandard,
                                 LPCSTR pszStandardPort) {
    if (!IsMappableServer(pszServer))
        return 0;
    if (bStandard)
        return MapStandardPort(table, pszServer, pszStandardPort);
    const DWORD dwLocalPort = AllocateSlot();
    if (!dwLocalPort)
        return 0;
    SetEntry(table, Decimal(dwLocalPort), NewMappingData(pszServer, Decimal(dwPort)));
    return dwLocalPort;
}

// The standard port has one entry per table, shared by count. If "110" holds "a;110;1", server "a"
// raises it to "a;110;2" and another server gets 0. An entry with count 0, or without the mapping
// parts, goes to whichever server asks and starts at 1.
DWORD CPortManager::MapStandardPort(STable& table, LPCSTR pszServer, LPCSTR pszStandardPort) {
    const DWORD dwStandardPort = static_cast<DWORD>(std::atoi(pszStandardPort));
    CString strData;
    if (!table.map->Lookup(pszStandardPort, strData)) {
        SetEntry(table, pszStandardPort, NewMappingData(pszServer, pszStandardPort));
        return dwStandardPort;
    }
    const int nCount = HasMappingParts(strData) ? MappingCount(strData) : 0;
    if (MappingServer(strData) != pszServer && nCount != 0)
        return 0; // another server holds it
    CString strRaised;
    strRaised.Format("%s;%s;%d", pszServer, pszStandardPort, nCount + 1);
    SetEntry(table, pszStandardPort, strRaised);
    return dwStandardPort;
}

// Table edits go through here or MarkEntryForDeletion: WriteChanges merges just the names in
// `changed`, so an edit made on the map alone would not be stored.
void CPortManager::SetEntry(STable& table, const CString& strName, const CString& strData) {
    table.map->SetAt(strName, strData);
    table.changed.insert(strName.str());
}

void CPortManager::MarkEntryForDeletion(STable& table, const CString& strName) {
    table.map->MarkForDeletion(strName);
    table.changed.insert(strName.str());
}

CPortManager::STable* CPortManager::FindMappedTable(const CString& strName) {
    return const_cast<STable*>(std::as_const(*this).FindMappedTable(strName));
}

const CPortManager::STable* CPortManager::FindMappedTable(const CString& strName) const {
    CString strData;
    if (m_pop3.map->Lookup(strName, strData))
        return &m_pop3;
    if (m_smtp.map->Lookup(strName, strData))
        return &m_smtp;
    return nullptr;
}

// There must be text after the last ';' to count down from, so "a;110;" is refused while "a;110;2"
// is accepted.
const CPortManager::STable* CPortManager::FindRelease(DWORD dwLocalPort, CString& strData) const {
    const CString strName = Decimal(dwLocalPort);
    const STable* pTable = FindMappedTable(strName);
    if (!pTable || !pTable->map->Lookup(strName, strData) || !HasMappingParts(strData) ||
        strData.ReverseFind(';') + 1 == strData.GetLength())
        return nullptr;
    return pTable;
}

BOOL CPortManager::CanReleaseLocalPort(DWORD dwLocalPort) const {
    CString strData;
    return FindRelease(dwLocalPort, strData) != nullptr;
}

// Lowers the count by one: "a;110;3" becomes "a;110;2" and the slot stays taken. At count 1 the
// entry is marked for deletion and its slot is freed for this manager at once, while the machine's
// mask keeps the bit until the save.
BOOL CPortManager::ReleaseLocalPort(DWORD dwLocalPort) {
    CString strData;
    if (!FindRelease(dwLocalPort, strData))
        return FALSE;
    const CString strName = Decimal(dwLocalPort);
    STable& table = *FindMappedTable(strName);
    if (const int nCount = MappingCount(strData) - 1; nCount >= 1) {
        SetEntry(table, strName, MappingWithCount(strData, nCount));
        return TRUE;
    }
    if (const int nSlot = SlotOf(dwLocalPort); nSlot >= 0) {
        m_bSlots[nSlot] = false;
        m_dwReleasedSlots |= 1u << nSlot;
    }
    MarkEntryForDeletion(table, strName);
    return TRUE;
}

BOOL CPortManager::CanReleaseStandardPort(DWORD dwStandardPort) const {
    const CString strName = Decimal(dwStandardPort);
    const STable* pTable = FindMappedTable(strName);
    CString strData;
    return pTable && pTable->map->Lookup(strName, strData) && HasMappingParts(strData);
}

// Works on the entry's count and touches no slot. A count of 2 drops to 1; a count of 1 or less
// removes the entry.
BOOL CPortManager::ReleaseStandardPort(DWORD dwStandardPort) {
    if (!CanReleaseStandardPort(dwStandardPort))
        return FALSE;
    const CString strName = Decimal(dwStandardPort);
    STable& table = *FindMappedTable(strName);
    CString strData;
    table.map->Lookup(strName, strData);
    const int nCount = MappingCount(strData);
    if (nCount <= 1)
        MarkEntryForDeletion(table, strName);
    else
        SetEntry(table, strName, MappingWithCount(strData, nCount - 1));
    return TRUE;
}

bool CPortManager::IsLocalPortMapped(DWORD dwLocalPort) const {
    return FindMappedTable(Decimal(dwLocalPort)) != nullptr;
}

bool CPortManager::IsLocalPortInUse(DWORD dwLocalPort) const {
    const CString strName = Decimal(dwLocalPort);
    const STable* pTable = FindMappedTable(strName);
    CString strData;
    return pTable && pTable->map->Lookup(strName, strData) && !strData.IsEmpty() && MappingCount(strData) > 0;
}

BOOL CPortManager::LookupPOP3Mapping(DWORD dwLocalPort, CString& strData) const {
    return m_pop3.map->Lookup(Decimal(dwLocalPort), strData);
}

// FRIEND1 is searched first, so a server in both lists counts as FRIEND1. For a FRIEND2 server
// this also loads the table that ReleaseAccountPOP3Port looks up; if its path cannot be read, the
// class stays the same.
int CPortManager::ClassifyServer(LPCSTR pszServer) {
    const CString strServer(pszServer);
    for (int i = 0; i < m_friend1.GetCount(); ++i)
        if (m_friend1.GetAt(i) == strServer)
            return SC_FRIEND1;
    for (int i = 0; i < m_friend2.GetCount(); ++i) {
        if (m_friend2.GetAt(i) != strServer)
            continue;
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(m_friend2.GetKey(), strServer, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
            return SC_FRIEND2;
        // One byte less than the zeroed buffer is offered, because registry strings may be stored
        // without a terminating zero; the last byte then still ends the path.
        char szPath[kFriendPathBuffer] = {};
        DWORD dwType = 0, cbPath = sizeof szPath - 1;
        const bool bRead = RegQueryValueExA(hKey, nullptr, nullptr, &dwType, reinterpret_cast<BYTE*>(szPath),
                                            &cbPath) == ERROR_SUCCESS &&
                           (dwType == REG_SZ || dwType == REG_EXPAND_SZ);
        RegCloseKey(hKey);
        if (bRead && !m_friendTables.count(strServer.str())) {
            auto pTable = std::make_unique<CRegStringMap>();
            pTable->LoadReadOnly(HKEY_CURRENT_USER, szPath);
            m_friendTables.emplace(strServer.str(), std::move(pTable));
        }
        return SC_FRIEND2;
    }
    return SC_ORDINARY;
}

// Splits at the first slash: "ann/host" gives "ann" and "host". Index 0 is refused along with -1,
// so an empty user name does not pass.
bool CPortManager::SplitFriendUser(const CString& strUser, CString& strName, CString& strRest) {
    const int nSlash = strUser.Find('/');
    if (nSlash <= 0)
        return false;
    strName = strUser.Left(nSlash);
    strRest = strUser.Mid(nSlash + 1);
    return true;
}

// The colon needs text before it, and the port is what follows the last one: "ann/localhost:9000"
// gives "ann" and "9000", while "ann/host", not rewritten yet, returns false.
bool CPortManager::FriendLocalPort(const CString& strUser, CString& strName, CString& strLocalPort) {
    CString strRest;
    if (!SplitFriendUser(strUser, strName, strRest) || strRest.Find(':') <= 0)
        return false;
    strLocalPort = strRest.Mid(strRest.ReverseFind(':') + 1);
    return true;
}

// For a FRIEND1 server, user "ann/host" and port 110, a new local port 9000 turns the user into
// "ann/localhost:9000" and 110 is returned unchanged.
DWORD CPortManager::GetAccountPOP3Port(LPCSTR pszServer, DWORD dwPort, CString& strUser, BOOL bStandard) {
    switch (ClassifyServer(pszServer)) {
    case SC_FRIEND1: {
        CString strName, strRealServer;
        if (!SplitFriendUser(strUser, strName, strRealServer))
            return 0;
        const DWORD dwLocalPort = GetPOP3LocalPort(strRealServer, dwPort, bStandard);
        if (!dwLocalPort)
            throw new CWinErrorException(E_HANDLE, "GetPOP3LocalPort");
        strUser.Format("%s/localhost:%lu", strName.GetString(), static_cast<unsigned long>(dwLocalPort));
        return dwPort;
    }
    case SC_FRIEND2:
        return 0;
    default:
        return GetPOP3LocalPort(pszServer, dwPort, bStandard);
    }
}

BOOL CPortManager::CanReleaseAccountPOP3Port(DWORD dwLocalPort, LPCSTR pszServer, const CString& strUser) {
    switch (ClassifyServer(pszServer)) {
    case SC_FRIEND1: {
        CString strName, strLocalPort;
        return FriendLocalPort(strUser, strName, strLocalPort) &&
               CanReleaseLocalPort(static_cast<DWORD>(std::atoi(strLocalPort)));
    }
    case SC_FRIEND2: {
        CString strUnchanged = strUser; // a FRIEND2 release changes nothing
        return ReleaseAccountPOP3Port(dwLocalPort, pszServer, strUnchanged);
    }
    default:
        return CanReleaseLocalPort(dwLocalPort);
    }
}

BOOL CPortManager::ReleaseAccountPOP3Port(DWORD dwLocalPort, LPCSTR pszServer, CString& strUser) {
    switch (ClassifyServer(pszServer)) {
    case SC_FRIEND1: {
        CString strName, strLocalPort;
        if (!FriendLocalPort(strUser, strName, strLocalPort))
            return FALSE;
        ReleaseLocalPort(static_cast<DWORD>(std::atoi(strLocalPort)));
        CString strData;
        BOOL bPresent = FALSE;
        // LookupEntry is used instead of Lookup because the release above may just have marked
        // this entry for deletion, and its server is still wanted for the user text.
        if (!m_pop3.map->LookupEntry(strLocalPort, strData, bPresent))
            return FALSE;
        const CString strRealServer = HasMappingParts(strData) ? MappingServer(strData) : strData;
        strUser.Format("%s/%s", strName.GetString(), strRealServer.GetString());
        return TRUE;
    }
    case SC_FRIEND2: {
        const auto it = m_friendTables.find(CString(pszServer).str());
        CString strData, strEntry;
        if (it == m_friendTables.end() || !it->second->Lookup(Decimal(dwLocalPort), strData) ||
            strData.IsEmpty())
            return FALSE;
        // Takes the text between the first two ';', or all after the first if there is no second.
        // In "a;9001;1" they stand at 1 and 6, so Mid(2, 4) gives "9001", the name looked up in
        // the POP3 table.
        const int nFirst = strData.Find(';');
        const int nSecond = nFirst < 0 ? -1 : strData.Find(';', nFirst + 1);
        const CString strMiddle =
            nFirst < 0 ? CString()
                       : strData.Mid(nFirst + 1, (nSecond < 0 ? strData.GetLength() : nSecond) - nFirst - 1);
        return m_pop3.map->Lookup(strMiddle, strEntry);
    }
    default:
        return ReleaseLocalPort(dwLocalPort);
    }
}

bool CPortManager::HasUnsavedChanges() const {
    return !m_pop3.changed.empty() || !m_smtp.changed.empty() || m_dwReleasedSlots != 0;
}

void CPortManager::WriteChanges() {
    for (STable* pTable : {&m_pop3, &m_smtp}) {
        if (pTable->changed.empty())
            continue;
        // The table as it is in the registry now, with this manager's changes
        // on top; the map stores it when it goes.
        CRegStringMap stored;
        stored.Load(HKEY_CURRENT_USER, pTable->pszKey);
        for (const std::string& strName : pTable->changed) {
            CString strData;
            BOOL bPresent = FALSE;
            if (!pTable->map->LookupEntry(strName.c_str(), strData, bPresent))
                continue;
            if (bPresent)
                stored.SetAt(CString(strName), strData);
            else
                stored.MarkForDeletion(strName.c_str());
        }
        pTable->changed.clear();
    }
    // Runs after the loop's stored maps have gone and written their deletions, so a slot does not
    // become free in the mask while its entry still stands.
    UpdateMachineMask(0, m_dwReleasedSlots);
    m_dwReleasedSlots = 0;
}

// One lock spans the merge and the reload, so no other manager's change comes between them.
void CPortManager::SaveMappings() {
    CPortMappingLock lock;
    WriteChanges();
    ReadState();
}
