#pragma once

// The base of the request's mediator: one object behind two interfaces, the
// sequential stream (first; the mediator adds its own slots after Read and
// Write) and ICompCtl (second; the codec engines call it for their output
// streams). One reference count and one stored identifier serve both:
// QueryInterface, AddRef and Release act on the object alike through either
// interface, and QueryInterface hands out the first.

#include "interfaces/ICompCtl.h"

#include <atomic>

class CPipeStreamBase : public ISequentialStream, public ICompCtl {
public:
    explicit CPipeStreamBase(REFIID iid) : m_iid(iid) {}
    CPipeStreamBase(const CPipeStreamBase&) = delete;
    CPipeStreamBase& operator=(const CPipeStreamBase&) = delete;

    // IID_IUnknown and the stored identifier: the stream interface.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == m_iid) {
            *ppv = static_cast<ISequentialStream*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(m_lRefCount.fetch_add(1) + 1); }
    // The release that takes the count below 1 deletes the object.
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = m_lRefCount.fetch_sub(1) - 1;
        if (count < 1) {
            delete this;
            return 0;
        }
        return static_cast<ULONG>(count);
    }

    virtual ~CPipeStreamBase() = default;

protected:
    std::atomic<LONG> m_lRefCount = 1;
    IID m_iid;
};
