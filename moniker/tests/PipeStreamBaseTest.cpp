#include "moniker/PipeStreamBase.h"

#include <gtest/gtest.h>

namespace {

// A mediator-like object that tells when it goes.
class CCounted : public CPipeStreamBase {
public:
    explicit CCounted(bool& bGone) : CPipeStreamBase(IID_ISequentialStream), m_bGone(bGone) {}
    ~CCounted() override { m_bGone = true; }

    STDMETHODIMP Read(void*, ULONG, ULONG* pcbRead) override {
        *pcbRead = 0;
        return S_FALSE;
    }
    STDMETHODIMP Write(const void*, ULONG cb, ULONG* pcbWritten) override {
        *pcbWritten = cb;
        return S_OK;
    }
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS) override { return E_NOTIMPL; }
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS) override { return E_NOTIMPL; }

private:
    bool& m_bGone;
};

} // namespace

TEST(PipeStreamBase, BothInterfacesShareOneCountAndHandOutTheStream) {
    bool bGone = false;
    auto* pObject = new CCounted(bGone);
    ISequentialStream* pStream = pObject;
    ICompCtl* pControl = pObject;
    ASSERT_NE(static_cast<void*>(pStream), static_cast<void*>(pControl)) << "two interface tables";

    for (IUnknown* pThrough : {static_cast<IUnknown*>(pStream), static_cast<IUnknown*>(pControl)}) {
        void* pv = nullptr;
        EXPECT_EQ(pThrough->QueryInterface(IID_IUnknown, &pv), S_OK);
        EXPECT_EQ(pv, static_cast<void*>(pStream));
        pv = nullptr;
        EXPECT_EQ(pThrough->QueryInterface(IID_ISequentialStream, &pv), S_OK);
        EXPECT_EQ(pv, static_cast<void*>(pStream));
        EXPECT_EQ(pThrough->QueryInterface(IID_IStream, &pv), E_NOINTERFACE);
        EXPECT_EQ(pv, nullptr);
    }
    // 1 + 4 references taken above; released through either table.
    EXPECT_EQ(pControl->AddRef(), 6u);
    for (ULONG expected = 5; expected > 0; --expected)
        EXPECT_EQ((expected % 2 ? static_cast<IUnknown*>(pControl) : pStream)->Release(), expected);
    EXPECT_FALSE(bGone);
    EXPECT_EQ(pControl->Release(), 0u);
    EXPECT_TRUE(bGone);
}
