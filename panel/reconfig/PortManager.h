#pragma once

// The local mail ports: each real mail server that an account is pointed
// away from gets a local port of its own, from a block of 32 starting at
// BasePort (9000 by default), on which the local proxy listens and relays to
// the real server. The mappings live in the user's tables (HKCU
// SOFTWARE\Torlesk\Client\MAILSettings\PortMapping\POP3 and \SMTP: value
// name the local port in decimal, data "server;port;count"; accounts of
// programs that cannot change their ports use the standard ports "110" and
// "25" as names) and the slots in use in the machine's mask (HKLM ...\PortMapping
// AvailPorts, bit i = slot i).
//
// The registry is shared: several managers, in one process or several, may
// work at once. So
//   - a slot is claimed in the machine's mask, under the port-mapping lock,
//     when it is handed out; a slot released here returns to the mask when
//     the tables are saved, together with the deletion of its entry;
//   - a slot named by a present entry of the user's tables counts as used,
//     whatever the mask says;
//   - SaveMappings writes only the entries this manager changed, into the
//     tables as they are in the registry then, and reloads them.
// The tables reach the registry only through SaveMappings, and a manager
// that is destroyed with changes not yet saved saves them. One thread at a
// time.

#include "panel/reconfig/SubKeyList.h"
#include "runtime/RegStringMap.h"

#include <platform/cstring.h>

#include <map>
#include <memory>
#include <set>
#include <string>

class CPortManager {
public:
    enum enServerClass { SC_ORDINARY = 0, SC_FRIEND1 = 1, SC_FRIEND2 = 2 };

    // Loads the mappings.
    CPortManager();
    CPortManager(const CPortManager&) = delete;
    CPortManager& operator=(const CPortManager&) = delete;
    // Saves what is not saved yet.
    virtual ~CPortManager();

    // Reads the tables, the slots and the friend lists again.
    void LoadMappings();

    // A new local port from the lowest free slot, claimed in the machine's
    // mask; 0 when all 32 slots are used (or would pass port 65535).
    DWORD AllocateSlot();
    // The local port mapped to the server and port: a new slot for every call,
    // or with bStandard the standard port itself (110, 25) when no other server
    // holds it. 0 when none can be had, or when the server cannot be written
    // into a mapping (IsMappableServer); nothing changes then.
    DWORD GetPOP3LocalPort(LPCSTR pszServer, DWORD dwPort, BOOL bStandard);
    DWORD GetSMTPLocalPort(LPCSTR pszServer, DWORD dwPort, BOOL bStandard);

    // Takes back one use of the mapping named by the local port (its own
    // count: entries of other accounts and of the standard ports may map the
    // same server and port); at no use left its slot is freed and its entry
    // goes at the next save. TRUE when found.
    BOOL ReleaseLocalPort(DWORD dwLocalPort);
    // Whether ReleaseLocalPort would find the mapping, changing nothing.
    BOOL CanReleaseLocalPort(DWORD dwLocalPort) const;
    // The same for a standard port (25 or 110).
    BOOL ReleaseStandardPort(DWORD dwStandardPort);
    BOOL CanReleaseStandardPort(DWORD dwStandardPort) const;

    // A present POP3 or SMTP entry is named by the port.
    bool IsLocalPortMapped(DWORD dwLocalPort) const;
    // ... and its count is above 0.
    bool IsLocalPortInUse(DWORD dwLocalPort) const;
    // The data of the present POP3 entry named by the port.
    BOOL LookupPOP3Mapping(DWORD dwLocalPort, CString& strData) const;

    // SC_FRIEND1, SC_FRIEND2 for the servers of friendly local mail programs
    // (HKLM ...\PortMapping\FRIEND1 and FRIEND2 name them), else SC_ORDINARY.
    int ClassifyServer(LPCSTR pszServer);

    // The POP3 port to store in an account on the server: an ordinary server
    // gets a local port (as GetPOP3LocalPort); a FRIEND1 server keeps the
    // account's port and the user text "user/real.server" becomes
    // "user/localhost:<local port>", the real server getting the local port
    // (0 for a user text without a user and a '/'; a CWinErrorException of
    // E_HANDLE when no local port is free); a FRIEND2 server gets 0.
    DWORD GetAccountPOP3Port(LPCSTR pszServer, DWORD dwPort, CString& strUser, BOOL bStandard);
    // Undoes GetAccountPOP3Port: TRUE when undone (for a FRIEND1 server the
    // user text gets its real server back; a FRIEND2 server's friend table is
    // only looked at).
    BOOL ReleaseAccountPOP3Port(DWORD dwLocalPort, LPCSTR pszServer, CString& strUser);
    // Whether ReleaseAccountPOP3Port would undo it, changing nothing.
    BOOL CanReleaseAccountPOP3Port(DWORD dwLocalPort, LPCSTR pszServer, const CString& strUser);

    // Writes the changed entries and the released slots, then reads the
    // tables again.
    void SaveMappings();

    DWORD GetBasePort() const { return m_dwBasePort; }

private:
    static constexpr int kSlots = 32;

    // One table and the names this manager changed in it.
    struct STable {
        const char* pszKey;
        std::unique_ptr<CRegStringMap> map; // loaded read-only: saved by merging
        std::set<std::string> changed;
    };

    DWORD GetLocalPort(STable& table, LPCSTR pszServer, DWORD dwPort, BOOL bStandard, LPCSTR pszStandardPort);
    DWORD MapStandardPort(STable& table, LPCSTR pszServer, LPCSTR pszStandardPort);
    void SetEntry(STable& table, const CString& strName, const CString& strData);
    void MarkEntryForDeletion(STable& table, const CString& strName);
    // The table holding a present entry of that name (POP3 first), or null.
    STable* FindMappedTable(const CString& strName);
    const STable* FindMappedTable(const CString& strName) const;
    // The table of the entry that ReleaseLocalPort can take a use from (a
    // present one with a server and a count), with its data; else null.
    const STable* FindRelease(DWORD dwLocalPort, CString& strData) const;
    // The FRIEND1 user text's real server and rest; false when it has none.
    static bool SplitFriendUser(const CString& strUser, CString& strName, CString& strRest);
    // The local port of a FRIEND1 user text rewritten by GetAccountPOP3Port.
    static bool FriendLocalPort(const CString& strUser, CString& strName, CString& strLocalPort);
    // The slot of a local port, or -1 outside the block.
    int SlotOf(DWORD dwLocalPort) const;
    // Reads the tables and the slots; under the lock.
    void ReadState();
    // Writes the changed entries and returns the released slots to the
    // machine's mask; under the lock.
    void WriteChanges();
    bool HasUnsavedChanges() const;
    // The slots named by present entries of the user's tables in the
    // registry, leaving out the names this manager changed.
    DWORD SlotsNamedInRegistry() const;
    DWORD SlotsNamedIn(const CRegStringMap& map, const std::set<std::string>& skipped) const;

    CSubKeyList m_friend1;
    CSubKeyList m_friend2;
    std::map<std::string, std::unique_ptr<CRegStringMap>> m_friendTables;
    DWORD m_dwBasePort = 9000;
    STable m_pop3 = {"SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3", {}, {}};
    STable m_smtp = {"SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\SMTP", {}, {}};
    bool m_bSlots[kSlots] = {};
    DWORD m_dwReleasedSlots = 0; // freed here, still set in the machine's mask
};
