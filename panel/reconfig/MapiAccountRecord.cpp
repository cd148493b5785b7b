/*
 * Sets up the shared account values with wide-string exchange and "POP3 User", opening the account
 * during construction.
 */
#include "panel/reconfig/MapiAccountRecord.h"

CMapiAccountRecord::CMapiAccountRecord(HKEY hProgramKey, LPCSTR pszAccount)
    : CMailAccountValues(&CRegistrySettings::ExchangeWideString, "POP3 User") {
    OpenAccount(hProgramKey, pszAccount);
}

CMapiAccountRecord::~CMapiAccountRecord() {
    Exchange(FALSE, FALSE, TRUE);
}
