/*
 * Supplies the record type through which the inherited account item logic reads and writes a MAPI
 * account.
 */
#include "panel/reconfig/MapiAccountItem.h"

#include "panel/reconfig/MapiAccountRecord.h"

std::unique_ptr<CMailAccountValues> CMapiAccountItem::OpenProgramRecord(HKEY hProgramKey, LPCSTR pszAccount) {
    return std::make_unique<CMapiAccountRecord>(hProgramKey, pszAccount);
}
