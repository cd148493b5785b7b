#pragma once

// The base of the request's mediator: one object behind two interfaces, the
// sequential stream (first; the mediator adds its own slots after Read and
// Write) and ICompCtl (second; the codec engines call it for their output
// streams). One reference count and one stored identifier serve both:
// QueryInterface, AddRef and Release act on the object alike through either
// interface (one override serves both tables), and QueryInterface hands out
// the first.

#include "interfaces/ICompCtl.h"
#include "runtime/VPUnknown.h"

class CPipeStreamBase : public VPUnknownImpl<ISequentialStream>, public ICompCtl {
public:
    explicit CPipeStreamBase(REFIID iid) : VPUnknownImpl<ISequentialStream>(iid) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return VPUnknownImpl<ISequentialStream>::QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return VPUnknownImpl<ISequentialStream>::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return VPUnknownImpl<ISequentialStream>::Release(); }
};
