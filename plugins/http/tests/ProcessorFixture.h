#pragma once

// The processor as its callers get it: VxHttpProcessor registered by
// vxregsvr in the test's fresh registry and created through VPGetClassObject.

#include "interfaces/IProcessorSink.h"
#include "interfaces/IVPFieldBase.h"
#include "interfaces/IVPProcessorStream.h"
#include "tests/support/vxtest_borrowed.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vxhttp::test {

// A sink that records the numbers it is called with and hands back a
// replacement line for chosen numbers.
class RecordingSink : public vxtest::Borrowed<IProcessorSink> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP OnField(int nField, IVP_FieldBase* pField, DWORD dwCookie, DWORD dwReserved,
                         LPCSTR* ppszText, DWORD* pcbText) override;

    std::vector<int> numbers;
    std::vector<DWORD> cookies;
    std::function<const char*(int nField, IVP_FieldBase* pField)> replace;
};

class ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new processor (the fixture releases it).
    IVP_ProcessorStream* Create();
    IVP_FieldBase* Field(IVP_ProcessorStream* processor);
    // Writes the whole message in one block; returns GetAction.
    int Feed(IVP_ProcessorStream* processor, const std::string& message);

    std::vector<IVP_ProcessorStream*> m_processors;
};

// The module, in the build tree's lib/.
inline constexpr const char* kModule = "VxHttpProcessor.so";
// The value text of a named field, or "<none>".
std::string Named(IVP_FieldBase* field, const char* name);

} // namespace vxhttp::test
