#pragma once

// The base of the settings records: one class per registry key, one member
// per value. Each value is three members of the record: the value, its
// present flag (found in the registry with the right type) and its changed
// flag (set to a different value since the last exchange). A record reads
// its key when it is built; its user changes members through the setters
// and stores them with Exchange(TRUE, FALSE, FALSE).
//
// The passes of Exchange:
//   bSetDefault  every member becomes 0 or empty (present flags untouched);
//   none set     every value is read from the key;
//   bWrite       values that changed or are not present are written;
//   bClear       text members become empty.
// A write never sets a present flag, so a value that was absent is written
// again at every write pass. Errors of single values are ignored.
//
// A record of another program's key runs in the changed-only mode
// (WriteChangedOnly): its write pass stores only the values set to something
// new, so values the record merely knows of are never added to that key, and
// DeleteValue takes a value out where an earlier state had none.

#include <platform/cstring.h>
#include <platform/registry.h>

class CRegistrySettings {
public:
    CRegistrySettings() = default;
    CRegistrySettings(const CRegistrySettings&) = delete;
    CRegistrySettings& operator=(const CRegistrySettings&) = delete;
    // Closes the key; each record's own destructor runs the clear pass.
    virtual ~CRegistrySettings();

    // Walks the record's values in a fixed order; the base has none.
    virtual void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear);

    // Setters: mark the value changed when the new value differs, then
    // assign it. A NULL text counts as empty.
    virtual void SetString(LPCSTR pszValue, CString* pstrMember, BOOL* pbChanged);
    // Exchange slots: move one value between its member and the key and
    // return a Win32 error code.
    // A REG_SZ text (REG_EXPAND_SZ is read too, never expanded).
    virtual LONG ExchangeString(LPCSTR pszName, CString* pstrMember, BOOL* pbPresent, BOOL bWrite,
                                BOOL bSetDefault, BOOL bClear);
    virtual void SetWideString(LPCSTR pszValue, CString* pstrMember, BOOL* pbChanged);
    // A text stored as UTF-16 in a REG_BINARY value.
    virtual LONG ExchangeWideString(LPCSTR pszName, CString* pstrMember, BOOL* pbPresent, BOOL bWrite,
                                    BOOL bSetDefault, BOOL bClear);
    virtual void SetDword(DWORD dwValue, DWORD* pdwMember, BOOL* pbChanged);
    // A REG_DWORD number.
    virtual LONG ExchangeDword(LPCSTR pszName, DWORD* pdwMember, BOOL* pbPresent, BOOL bWrite,
                               BOOL bSetDefault, BOOL bClear);
    virtual void SetBinary(DWORD dwValue, DWORD* pdwMember, BOOL* pbChanged);
    // A number in a REG_BINARY value of at most 4 bytes.
    virtual LONG ExchangeBinary(LPCSTR pszName, DWORD* pdwMember, BOOL* pbPresent, BOOL bWrite,
                                BOOL bSetDefault, BOOL bClear);
    virtual void SetBool(BOOL bValue, BOOL* pbMember, BOOL* pbChanged);
    // A flag stored as REG_DWORD.
    virtual LONG ExchangeBool(LPCSTR pszName, BOOL* pbMember, BOOL* pbPresent, BOOL bWrite, BOOL bSetDefault,
                              BOOL bClear);

    // The write pass, Exchange(TRUE, FALSE, FALSE), with the first error of
    // its values (ERROR_SUCCESS when all were written): for the callers that
    // must not take a dropped write for a done one.
    LONG Write();

    // From now on the write pass stores only changed values (TRUE), or also
    // the absent ones (FALSE, the default).
    void WriteChangedOnly(BOOL bChangedOnly) { m_bWriteChangedOnly = bChangedOnly; }
    // Deletes the value from the key; a value already missing counts as
    // deleted. On success the value is no longer present. A Win32 error code.
    LONG DeleteValue(LPCSTR pszName, BOOL* pbPresent);

protected:
    // The construction of a record, called from its constructor: the
    // default pass; the key hRoot\pszSubKey opened with read and write
    // access, created when missing, or opened for reading only when writing
    // is denied; the read pass. Throws int 0 when the key can be neither
    // opened nor created.
    void Open(HKEY hRoot, LPCSTR pszSubKey);
    // The same for a key that is only looked at: opened for reading, never
    // created; throws int 0 when it is missing.
    void OpenExisting(HKEY hRoot, LPCSTR pszSubKey);

    struct SPass {
        BOOL bWrite;
        BOOL bSetDefault;
        BOOL bClear;
    };

    // One value of a record's Exchange: runs the value's slot when the pass
    // processes it (a write only for a changed value, or an absent one outside
    // the changed-only mode), then clears its changed flag.
    template <class T>
    void ExchangeValue(const SPass& pass,
                       LONG (CRegistrySettings::*pfnSlot)(LPCSTR, T*, BOOL*, BOOL, BOOL, BOOL),
                       LPCSTR pszName, T& member, BOOL& bPresent, BOOL& bChanged) {
        if (pass.bWrite && !bChanged && (bPresent || m_bWriteChangedOnly))
            return;
        const LONG lResult =
            (this->*pfnSlot)(pszName, &member, &bPresent, pass.bWrite, pass.bSetDefault, pass.bClear);
        if (pass.bWrite && m_lWriteError == ERROR_SUCCESS)
            m_lWriteError = lResult;
        bChanged = FALSE;
    }

    HKEY m_hKey = nullptr;
    BOOL m_bWriteChangedOnly = FALSE;
    LONG m_lWriteError = ERROR_SUCCESS; // the first of the current Write

private:
    // The number slots differ only in the stored type and size rule.
    LONG ExchangeNumber(LPCSTR pszName, DWORD dwType, DWORD* pdwMember, BOOL* pbPresent, BOOL bWrite,
                        BOOL bSetDefault);
};
