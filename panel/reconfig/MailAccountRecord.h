#pragma once

// An account of Outlook Express, Outlook 97/98 or Outlook 2000: a subkey of
// the program's account-manager key, with `SMTP Server` (REG_SZ), `SMTP
// Port` (REG_DWORD), `POP3 Server`, `POP3 Port`, `Bound`, `Account Name` and
// `POP3 User Name`.

#include "panel/reconfig/MailAccountValues.h"

class CMailAccountRecord : public CMailAccountValues {
public:
    // Throws int 0 when the key can be had neither for writing nor reading.
    CMailAccountRecord(HKEY hProgramKey, LPCSTR pszAccount);
    ~CMailAccountRecord() override;
};
