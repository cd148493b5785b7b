#pragma once

// Owners for the engines under test: a stream that records what it receives
// and an ICompCtl that answers CreateStream with a chosen mode and records
// the calls, as the system's consumers do.

#include "interfaces/ICompCtl.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxcodec::test {

struct RecordingStream : ISequentialStream {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    std::vector<uint8_t> data;
    int ends = 0;
    int writesAfterEnd = 0;
};

struct RecordingCompCtl : ICompCtl {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS crsParam) override;
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS params) override;

    DWORD mode = VPSTREAM_MODE_DELAYED; // the answer to CreateStream
    RecordingStream stream;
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
