/*
 * Builds the exception's message once, in the constructor, leaving the number out when the code is
 * NO_CODE.
 */
#include "moniker/CacheExcep.h"

cache_excep::cache_excep(int nCode, int nLine, const char* pszFile) : m_nCode(nCode) {
    const std::string strWhere = " in line " + std::to_string(nLine) + " from " + pszFile;
    m_strMessage = nCode == NO_CODE ? "Cache Exception" + strWhere
                                    : "Cache Exception " + std::to_string(nCode) + strWhere;
}
