#include "plugins/codec/tests/TestStreams.h"

namespace vxcodec::test {

STDMETHODIMP RecordingStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (!pv && cb == 0) {
        ++ends;
        return S_OK;
    }
    if (ends)
        ++writesAfterEnd;
    const auto* p = static_cast<const uint8_t*>(pv);
    data.insert(data.end(), p, p + cb);
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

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
    bytesBeforeReady = stream.data.size();
    *params.ppStream = &stream;
    if (params.ppBackupStream)
        *params.ppBackupStream = nullptr;
    return S_OK;
}

} // namespace vxcodec::test
