#pragma once

// A sequential stream that lives inside the connection that hands it out:
// the processors, the codec adapter and the engines borrow it, never own it,
// so its count is fixed and Release never frees it. Write-only.

#include <platform/com.h>

class CMemberStream : public ISequentialStream {
public:
    CMemberStream() = default;
    CMemberStream(const CMemberStream&) = delete;
    CMemberStream& operator=(const CMemberStream&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ISequentialStream) {
            *ppv = static_cast<ISequentialStream*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void*, ULONG, ULONG* pcbRead) override {
        if (pcbRead)
            *pcbRead = 0;
        return E_NOTIMPL;
    }

protected:
    ~CMemberStream() = default;
};
