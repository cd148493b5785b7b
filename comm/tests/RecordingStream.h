#pragma once

// A sequential stream for tests that keeps every byte written to it and can be
// told to fail from a given write on.

#include "runtime/VPUnknown.h"

#include <string>

class RecordingStream : public VPUnknownImpl<ISequentialStream> {
public:
    RecordingStream() : VPUnknownImpl(IID_ISequentialStream) {}

    STDMETHODIMP Read(void*, ULONG, ULONG* pcbRead) override {
        if (pcbRead)
            *pcbRead = 0;
        return S_OK;
    }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
        if (m_nWrites++ >= m_nFailFrom)
            return m_hrFailure;
        m_sData.append(static_cast<const char*>(pv), cb);
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    std::string m_sData;
    int m_nWrites = 0;
    int m_nFailFrom = 1 << 30;
    HRESULT m_hrFailure = E_FAIL;
};
