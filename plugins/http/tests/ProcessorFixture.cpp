/*
 * Drives HTTP processors through their COM interface and holds them for the tests. SetUp registers
 * the module before Create asks VPGetClassObject for an instance. Create puts each instance into
 * m_processors, and TearDown releases them from there, so tests must not release them. Feed and
 * Field work on a processor from Create.
 */
#include "plugins/http/tests/ProcessorFixture.h"

#include "plugins/http/ClientTunnel.h"
#include "runtime/VPGetClassObject.h"
#include "tests/support/vxtest_modules.h"

namespace vxhttp::test {

// Answers only for IID_IUnknown; a request for the sink's own interface is refused too, with a
// null pointer.
STDMETHODIMP RecordingSink::QueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IUnknown) {
        *ppv = this;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP RecordingSink::OnField(int nField, IVP_FieldBase* pField, DWORD dwCookie, DWORD,
                                    LPCSTR* ppszText, DWORD* pcbText) {
    numbers.push_back(nField);
    cookies.push_back(dwCookie);
    if (replace) {
        *ppszText = replace(nField, pField);
        *pcbText = 0;
    }
    return 0;
}

std::string Named(IVP_FieldBase* field, const char* name) {
    IVP_FieldBase* sub = nullptr;
    if (field->GetField(name, &sub) != S_OK)
        return sub ? "<object without S_OK>" : "<none>";
    return sub->GetValue();
}

void ProcessorTest::SetUp() {
    ASSERT_EQ(vxtest::RegisterModule(kModule), 0);
}

void ProcessorTest::TearDown() {
    // A count other than 0 means that a test left a reference behind.
    for (IVP_ProcessorStream* processor : m_processors)
        EXPECT_EQ(processor->Release(), 0u);
}

IVP_ProcessorStream* ProcessorTest::Create() {
    IVP_ProcessorStream* processor = nullptr;
    EXPECT_EQ(VPGetClassObject(CLSID_VP_HTTP_ClientTunnel, CLSCTX_INPROC_SERVER, nullptr,
                               IID_IVP_ProcessorStream, reinterpret_cast<void**>(&processor)),
              S_OK);
    if (processor)
        m_processors.push_back(processor);
    return processor;
}

IVP_FieldBase* ProcessorTest::Field(IVP_ProcessorStream* processor) {
    IVP_FieldBase* field = nullptr;
    EXPECT_EQ(processor->GetField(&field), S_OK);
    return field;
}

int ProcessorTest::Feed(IVP_ProcessorStream* processor, const std::string& message) {
    ULONG written = 0;
    EXPECT_EQ(processor->Write(message.data(), static_cast<ULONG>(message.size()), &written), S_OK);
    EXPECT_EQ(written, message.size());
    // Starting at -1 exposes a GetAction that succeeds without setting a value.
    int action = -1;
    EXPECT_EQ(processor->GetAction(&action), S_OK);
    return action;
}

} // namespace vxhttp::test
