/*
 * Checks that running an in-process object succeeds without querying it, and that status codes
 * travel unchanged inside a thrown exception object. The test object counts its queries, which
 * makes an unneeded call visible.
 */
#include <platform/com.h>
#include <platform/ole_exception.h>

#include "tests/support/vxtest_borrowed.h"

#include <gtest/gtest.h>

namespace {

struct Plain final : vxtest::Borrowed<IUnknown> {
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        ++queries;
        *ppv = riid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    int queries = 0;
};

TEST(OleRun, AnInProcessObjectIsAlreadyRunningAndNoObjectIsAnInvalidArgument) {
    Plain object;
    EXPECT_EQ(OleRun(&object), S_OK);
    EXPECT_EQ(object.queries, 0) << "nothing to start, so nothing is asked";
    EXPECT_EQ(OleRun(nullptr), E_INVALIDARG);
}

TEST(OleException, CarriesItsStatusCodeAsAPointerThatTheHandlerDeletes) {
    // S_FALSE is a success code; it is included to show that the code is carried as given,
    // whatever its severity.
    const SCODE codes[] = {E_INVALIDARG, E_FAIL, S_FALSE};
    for (SCODE sc : codes) {
        SCOPED_TRACE(sc);
        try {
            AfxThrowOleException(sc);
        } catch (COleException* e) {
            EXPECT_EQ(e->m_sc, sc);
            e->Delete(); // the leak checker of the sanitizer build sees one left behind
            // Skips the failure below, which is reached when the throwing call returns instead.
            continue;
        }
        ADD_FAILURE() << "not thrown as a COleException pointer";
    }
}

} // namespace
