#pragma once

// An Outlook 2002 account inside a MAPI profile: the same values as an
// account manager's, with the texts stored as UTF-16 with their terminating
// zero in REG_BINARY values, and `POP3 User` for the user name.

#include "panel/reconfig/MailAccountValues.h"

class CMapiAccountRecord : public CMailAccountValues {
public:
    // Throws int 0 when the key can be had neither for writing nor reading.
    CMapiAccountRecord(HKEY hProgramKey, LPCSTR pszAccount);
    ~CMapiAccountRecord() override;
};
