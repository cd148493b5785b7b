/*
 * Tests the shared IUnknown part of an object that implements one interface, using a small stream
 * as the sample. The object is given its interface id when it is built, answers QueryInterface for
 * that id and for IUnknown, and deletes itself when its count reaches zero. The test holds three
 * references and gives them back one by one, watching a flag set by the destructor.
 */
#include "runtime/VPUnknown.h"

#include <gtest/gtest.h>

namespace {

// A stream-like object: its slots must line up with ISequentialStream.
class CountingStream : public VPUnknownImpl<ISequentialStream> {
public:
    explicit CountingStream(bool* destroyed)
        : VPUnknownImpl(IID_ISequentialStream), m_pDestroyed(destroyed) {}
    // The flag belongs to the test and must outlive the object. It stays readable after the object
    // has gone.
    ~CountingStream() override { *m_pDestroyed = true; }
    STDMETHODIMP Read(void*, ULONG, ULONG* pcbRead) override {
        *pcbRead = 7;
        return S_OK;
    }
    STDMETHODIMP Write(const void*, ULONG cb, ULONG* pcbWritten) override {
        m_total += cb;
        // The count of bytes written is optional for callers, as in ISequentialStream.
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    ULONG m_total = 0;

private:
    bool* m_pDestroyed;
};

} // namespace

TEST(VPUnknown, AnswersItsStoredInterfaceAndDiesAtZero) {
    bool destroyed = false;
    auto* object = new CountingStream(&destroyed);

    ISequentialStream* stream = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&stream)), S_OK);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // Non-null at first, so the check below shows that a refused query clears the pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IStream, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // Called through the interface, the slots reach the object.
    ULONG n = 0;
    EXPECT_EQ(stream->Write("abc", 3, &n), S_OK);
    EXPECT_EQ(object->m_total, 3u);
    EXPECT_EQ(stream->Read(nullptr, 0, &n), S_OK);
    EXPECT_EQ(n, 7u);

    // A new object starts with one reference and each successful query added one, making 3. The
    // releases therefore return 2, 1 and 0, and the refused query added nothing.
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(stream->Release(), 1u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(destroyed);
}
