/*
 * Ties one registry key to a record: Exchange lists each value once and serves the default, read,
 * write and clear passes alike, while ExchangeValue in the base decides whether a value takes
 * part.
 */
#include "runtime/QFSettings.h"

CQFSettings::CQFSettings() {
    // Open calls the virtual Exchange, which reaches this class's list because the members are
    // already initialised when the constructor body runs.
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\QFSettings");
}

CQFSettings::~CQFSettings() {
    // The clear pass has to run here, since a call from the base destructor would reach the empty
    // base Exchange. It stores nothing, so unwritten changes are dropped.
    Exchange(FALSE, FALSE, TRUE);
}

void CQFSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "LastPicture", m_strLastPicture,
                  m_bLastPicturePresent, m_bLastPictureChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "QF", m_dwQF, m_bQFPresent, m_bQFChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ExcellentScale", m_dwExcellentScale,
                  m_bExcellentScalePresent, m_bExcellentScaleChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "VeryGoodScale", m_dwVeryGoodScale,
                  m_bVeryGoodScalePresent, m_bVeryGoodScaleChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "GoodScale", m_dwGoodScale, m_bGoodScalePresent,
                  m_bGoodScaleChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "FairScale", m_dwFairScale, m_bFairScalePresent,
                  m_bFairScaleChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "PoorScale", m_dwPoorScale, m_bPoorScalePresent,
                  m_bPoorScaleChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Preview", m_dwPreview, m_bPreviewPresent,
                  m_bPreviewChanged);
}
