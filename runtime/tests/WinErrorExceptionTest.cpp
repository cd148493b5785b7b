/*
 * Runs small bodies inside a catch-all handler and compares the HRESULT that comes out. A carried
 * HRESULT or last error comes back as itself, other thrown types become E_FAIL, and a body that
 * returns gives S_OK.
 */
#include "runtime/WinErrorException.h"

#include <platform/ole_exception.h>

#include <gtest/gtest.h>

namespace {

// The conversion takes no argument, so it has to be called inside the catch block, while the
// exception is still current.
HRESULT PublicMethod(void (*body)()) {
    try {
        body();
        return S_OK;
    } catch (...) {
        return HResultFromCurrentException();
    }
}

} // namespace

TEST(WinErrorException, HandlerReturnsTheCarriedResultOrEFail) {
    struct Case {
        const char* what;
        void (*body)();
        HRESULT expected;
    } cases[] = {
        {"failed HRESULT", [] { ThrowOnFailure(VX_HR(0x83E8274C), "sock.Connect()"); }, VX_HR(0x83E8274C)},
        {"success passes", [] { ThrowOnFailure(S_FALSE, "call()"); }, S_OK},
        {"last error",
         [] {
             // ERROR_FILE_NOT_FOUND is 2, so the HRESULT is 0x80070000 + 2 = 0x80070002.
             SetLastError(ERROR_FILE_NOT_FOUND);
             ThrowLastError("CreateFileA");
         },
         VX_HR(0x80070002)},
        {"last error 0 is still a failure",
         [] {
             SetLastError(0);
             ThrowLastError("CreateFileA");
         },
         E_FAIL},
        {"thrown Win32 code", [] { throw 5UL; }, E_FAIL},
        {"thrown int", [] { throw 0; }, E_FAIL},
        // The sanitizer build's leak checker fails the test if it is not freed.
        {"OLE exception", [] { AfxThrowOleException(E_INVALIDARG); }, E_FAIL},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PublicMethod(c.body), c.expected) << c.what;
}
