#pragma once

// The settings record of HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk\Client\QFSettings:
// picture quality: the chosen factor, the scale of each quality level and the preview.
// Read when built, written by Exchange(TRUE, FALSE, FALSE); see
// runtime/RegistrySettings.h.

#include "runtime/RegistrySettings.h"

class CQFSettings : public CRegistrySettings {
public:
    // Throws int 0 when the key can be neither opened nor created.
    CQFSettings();
    ~CQFSettings() override;

    void Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) override;

    CString m_strLastPicture;
    BOOL m_bLastPicturePresent = FALSE;
    BOOL m_bLastPictureChanged = FALSE;
    DWORD m_dwQF = 0;
    BOOL m_bQFPresent = FALSE;
    BOOL m_bQFChanged = FALSE;
    DWORD m_dwExcellentScale = 0;
    BOOL m_bExcellentScalePresent = FALSE;
    BOOL m_bExcellentScaleChanged = FALSE;
    DWORD m_dwVeryGoodScale = 0;
    BOOL m_bVeryGoodScalePresent = FALSE;
    BOOL m_bVeryGoodScaleChanged = FALSE;
    DWORD m_dwGoodScale = 0;
    BOOL m_bGoodScalePresent = FALSE;
    BOOL m_bGoodScaleChanged = FALSE;
    DWORD m_dwFairScale = 0;
    BOOL m_bFairScalePresent = FALSE;
    BOOL m_bFairScaleChanged = FALSE;
    DWORD m_dwPoorScale = 0;
    BOOL m_bPoorScalePresent = FALSE;
    BOOL m_bPoorScaleChanged = FALSE;
    DWORD m_dwPreview = 0;
    BOOL m_bPreviewPresent = FALSE;
    BOOL m_bPreviewChanged = FALSE;
};
