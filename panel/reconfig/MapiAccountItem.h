#pragma once

// An Outlook 2002 account inside a MAPI profile: a mail account item
// (MailAccountItem.h) over the profile's record format (MapiAccountRecord.h).

#include "panel/reconfig/MailAccountItem.h"

class CMapiAccountItem : public CMailAccountItem {
protected:
    std::unique_ptr<CMailAccountValues> OpenProgramRecord(HKEY hProgramKey, LPCSTR pszAccount) override;
};
