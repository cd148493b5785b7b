// Releasing a storage medium: the data is freed by the medium's own rule, or
// belongs to pUnkForRelease, which is released instead.
#include <platform/kernel.h>
#include <platform/ole.h>

void ReleaseStgMedium(LPSTGMEDIUM pmedium) {
    if (!pmedium)
        return;
    if (pmedium->pUnkForRelease) {
        pmedium->pUnkForRelease->Release();
    } else {
        switch (pmedium->tymed) {
        case TYMED_HGLOBAL:
            if (pmedium->hGlobal)
                GlobalFree(pmedium->hGlobal);
            break;
        case TYMED_FILE:
            CoTaskMemFree(pmedium->lpszFileName);
            break;
        case TYMED_ISTREAM:
        case TYMED_ISTORAGE:
            if (pmedium->pstg)
                pmedium->pstg->Release();
            break;
        default: // GDI objects and pictures are never handed out here
            break;
        }
    }
    pmedium->tymed = TYMED_NULL;
    pmedium->hGlobal = nullptr;
    pmedium->pUnkForRelease = nullptr;
}
