// Freeing what a bind info owns.
#include <platform/urlmon.h>

// Frees the strings, medium and object a bind info holds, then zeroes all but cbSize, so a
// repeated call frees nothing twice.
void ReleaseBindInfo(BINDINFO* pbindinfo) {
    if (!pbindinfo)
        return;
    CoTaskMemFree(pbindinfo->szExtraInfo);
    CoTaskMemFree(pbindinfo->szCustomVerb);
    ReleaseStgMedium(&pbindinfo->stgmedData);
    if (pbindinfo->pUnk)
        pbindinfo->pUnk->Release();
    const ULONG size = pbindinfo->cbSize;
    *pbindinfo = BINDINFO{};
    pbindinfo->cbSize = size;
}
