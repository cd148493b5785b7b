#pragma once

// An owner for the engines under test: an ICompCtl that answers CreateStream
// with a chosen mode, hands out a stream that records what it receives, and
// records the calls, as the system's consumers do.

#include "interfaces/ICompCtl.h"
#include "tests/support/vxtest_borrowed.h"
#include "tests/support/vxtest_streams.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vxcodec::test {

struct RecordingCompCtl : vxtest::Borrowed<ICompCtl> {
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS crsParam) override;
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS params) override;

    DWORD mode = VPSTREAM_MODE_DELAYED; // the answer to CreateStream
    vxtest::RecordingStream stream;
    // What the engine asked and announced.
    std::vector<std::string> calls;
    DWORD offered = 0;
    DWORD type = 0;
    DWORD source = 0;
    VPSTREAM_PARAM param{};
    bool hadParam = false;
    DWORD announced = 0;
    size_t bytesBeforeReady = 0;
};

} // namespace vxcodec::test
