#pragma once

// The "Compression" facility (0x501): error numbers of the codec engines and
// of the codec adapter, as HRESULTs.

#include <platform/errors.h>

#define FACILITY_VPENGINE 0x501
#define VPENGINE_E(code) MAKE_HRESULT(SEVERITY_ERROR, FACILITY_VPENGINE, code)

#define VPENGINE_E_NOTENOUGHDATA VPENGINE_E(5) // not enough data to reconstruct the image
#define VPENGINE_E_NOMOREIMAGES VPENGINE_E(7)
#define VPENGINE_E_UNSUPPORTED VPENGINE_E(8) // unsupported compression method for this operation
#define VPENGINE_E_INTERNAL VPENGINE_E(9)
#define VPENGINE_E_IO VPENGINE_E(10)
#define VPENGINE_E_BADDATA VPENGINE_E(11)    // input bad or corrupted
#define VPENGINE_E_NOCODEC VPENGINE_E(11)    // the adapter: no engine for the body's codec number
#define VPENGINE_E_OUTPUTTYPE VPENGINE_E(12) // undefined or new output data type
#define VPENGINE_E_OUTPUTMODE VPENGINE_E(13) // undefined or new output mode
#define VPENGINE_E_INCOMPATIBLEMODE VPENGINE_E(14)
#define VPENGINE_E_INCOMPATIBLETYPE VPENGINE_E(15)
