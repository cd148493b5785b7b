/*
 * Answers a decoder's requests for an output stream and counts the bytes written to it. In delayed
 * mode CreateStream hands out no stream, and the engine gets it from WriteReady instead; with
 * giveStream false neither call supplies one, yet both still return S_OK.
 */
#include "plugins/codec/fuzz/FuzzOwner.h"

namespace vxcodec::fuzz {

STDMETHODIMP NullStream::Write(const void*, ULONG cb, ULONG* pcbWritten) {
    bytes += cb;
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP Owner::CreateStream(VPCREATESTREAM_PARAMS crs) {
    *crs.pdwMode = mode;
    *crs.pdwKind = 1;
    *crs.ppStream = giveStream && mode != VPSTREAM_MODE_DELAYED ? &stream : nullptr;
    return S_OK;
}

STDMETHODIMP Owner::WriteReady(VPWRITEREADY_PARAMS params) {
    *params.ppStream = giveStream ? &stream : nullptr;
    return S_OK;
}

} // namespace vxcodec::fuzz
