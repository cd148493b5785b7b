/*
 * Collects the caption, message and rows that a derived class's Report later writes; rows keep
 * call order, duplicates included.
 */
#include "comm/VPErrorReporter.h"

LONG VPErrorReporter::SetCaption(const char* pszCaption) {
    m_sCaption = pszCaption;
    return 0;
}

LONG VPErrorReporter::SetError(const char* pszError) {
    m_sError = pszError;
    return 0;
}

LONG VPErrorReporter::AddExtraInfo(const char* pszParam, const char* pszValue) {
    m_ExtraInfo.push_back(std::make_unique<ExtraInfo>(ExtraInfo{pszParam, pszValue}));
    return 0;
}
