/*
 * Binds one account key whose texts are REG_SZ and whose user name is under `POP3 User Name`.
 */
#include "panel/reconfig/MailAccountRecord.h"

CMailAccountRecord::CMailAccountRecord(HKEY hProgramKey, LPCSTR pszAccount)
    : CMailAccountValues(&CRegistrySettings::ExchangeString, "POP3 User Name") {
    OpenAccount(hProgramKey, pszAccount);
}

CMailAccountRecord::~CMailAccountRecord() {
    Exchange(FALSE, FALSE, TRUE);
}
