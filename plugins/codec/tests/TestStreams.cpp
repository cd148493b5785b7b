/*
 * Stands in for the consumer of an engine's output: both calls add their name to one list, so
 * their order can be checked. In delayed mode CreateStream gives no stream and WriteReady supplies
 * it.
 */
#include "plugins/codec/tests/TestStreams.h"

namespace vxcodec::test {

STDMETHODIMP RecordingCompCtl::CreateStream(VPCREATESTREAM_PARAMS crs) {
    calls.push_back("CreateStream");
    offered = crs.dwFlags;
    type = crs.dwType;
    source = crs.dwSource;
    hadParam = crs.pParam != nullptr;
    if (crs.pParam)
        param = *crs.pParam;
    *crs.pdwMode = mode;
    *crs.pdwKind = 1;
    *crs.ppStream = mode == VPSTREAM_MODE_DELAYED ? nullptr : &stream;
    if (crs.ppBackupStream)
        *crs.ppBackupStream = nullptr;
    return S_OK;
}

STDMETHODIMP RecordingCompCtl::WriteReady(VPWRITEREADY_PARAMS params) {
    calls.push_back("WriteReady");
    announced = params.dwSize;
    // Counted at the announcement, so bytes written before it show up here.
    bytesBeforeReady = stream.Data().size();
    *params.ppStream = &stream;
    if (params.ppBackupStream)
        *params.ppBackupStream = nullptr;
    return S_OK;
}

} // namespace vxcodec::test
