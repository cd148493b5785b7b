#pragma once

// An object that a test lends to the code under test (a consumer, a sink, a
// stream): it lives on the test's stack, longer than the code that holds it,
// so its reference count is fixed and Release never frees it. It answers no
// QueryInterface unless the test's class does.

#include <platform/com.h>

namespace vxtest {

template <class TInterface> struct Borrowed : TInterface {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

} // namespace vxtest
