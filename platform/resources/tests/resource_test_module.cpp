// A module with resources of its own, for the tests that check that each
// module finds its own.
#include <platform/resources.h>

extern "C" VXAPI HINSTANCE ModuleResourceHandle() {
    return AfxGetResourceHandle();
}
