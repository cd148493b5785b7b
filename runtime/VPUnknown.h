#pragma once

// The reference-counted base of the system's internal objects. The count
// starts at 1; QueryInterface answers IID_IUnknown and the one identifier the
// derived class stores; the Release that reaches zero runs the virtual
// destructor.
//
// TInterface is the interface whose slots come first: stream-like objects
// derive from VPUnknownImpl<ISequentialStream> (or IStream) so that the object
// can be handed out as that interface, with QueryInterface, AddRef, Release,
// Read, Write in slot order and the destructor after them.

#include <platform/com.h>

#include <atomic>

template <class TInterface> class VPUnknownImpl : public TInterface {
public:
    explicit VPUnknownImpl(REFIID iid) : m_iid(iid) {}
    VPUnknownImpl(const VPUnknownImpl&) = delete;
    VPUnknownImpl& operator=(const VPUnknownImpl&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || riid == m_iid) {
            *ppv = static_cast<TInterface*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(m_lRefCount.fetch_add(1) + 1); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG count = m_lRefCount.fetch_sub(1) - 1;
        if (count == 0)
            delete this;
        return static_cast<ULONG>(count);
    }

    virtual ~VPUnknownImpl() = default;

protected:
    std::atomic<LONG> m_lRefCount = 1;
    IID m_iid;
};

using VPUnknown = VPUnknownImpl<IUnknown>;
