// CoInitialize and its counterpart. There are no apartments: the count only
// tells a thread's first initialisation from the later ones.
#include "kernel/thread_end.h"

#include <platform/com.h>

namespace {
thread_local int t_initCount = 0;
const platform::ThreadEndHook kForgetInit{[] { t_initCount = 0; }};
} // namespace

HRESULT CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(LPVOID, DWORD) {
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT OleRun(LPUNKNOWN pUnknown) {
    return pUnknown ? S_OK : E_INVALIDARG;
}
