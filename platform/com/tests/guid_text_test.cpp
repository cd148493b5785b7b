/*
 * Checks the conversion between GUIDs and their braced text in both directions, and the task
 * allocator that the returned texts come from. One fixed GUID is the reference value: it is
 * formatted, parsed back and compared. Malformed texts go through both parsers, which reject the
 * same input with different error codes.
 */
#include <platform/com.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// {E20DFE6A-EB73-11D2-AF1C-0000C09D15A3}
constexpr GUID kEngine = {0xE20DFE6A, 0xEB73, 0x11D2, {0xAF, 0x1C, 0x00, 0x00, 0xC0, 0x9D, 0x15, 0xA3}};

std::u16string Text(REFGUID g) {
    OLECHAR buffer[CHARS_IN_GUID];
    // The text has 32 digits, 4 hyphens and 2 braces, 38 characters; the returned count includes
    // the terminating NUL, which makes 39.
    EXPECT_EQ(StringFromGUID2(g, buffer, CHARS_IN_GUID), CHARS_IN_GUID);
    return buffer;
}

TEST(GuidText, RegistryFormIsUpperCaseInBraces) {
    EXPECT_EQ(Text(kEngine), u"{E20DFE6A-EB73-11D2-AF1C-0000C09D15A3}");
    EXPECT_EQ(Text(IID_IUnknown), u"{00000000-0000-0000-C000-000000000046}");
}

TEST(GuidText, TooSmallBufferWritesNothing) {
    OLECHAR buffer[CHARS_IN_GUID] = {u'x'};
    // One character short leaves no room for the NUL. The result is 0, and the marker in the first
    // element shows that no partial text was written.
    EXPECT_EQ(StringFromGUID2(kEngine, buffer, CHARS_IN_GUID - 1), 0);
    EXPECT_EQ(buffer[0], u'x');
}

TEST(GuidText, ParsesEitherCaseAndRoundTrips) {
    CLSID parsed{};
    EXPECT_EQ(CLSIDFromString(u"{e20dfe6a-eb73-11d2-af1c-0000c09d15a3}", &parsed), NOERROR);
    EXPECT_EQ(parsed, kEngine);

    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(kEngine, &text), S_OK);
    IID back{};
    EXPECT_EQ(IIDFromString(text, &back), NOERROR);
    EXPECT_EQ(back, kEngine);
    // StringFromCLSID allocates the text with the task allocator and the caller owns it, so it
    // goes back through CoTaskMemFree.
    CoTaskMemFree(text);
}

TEST(GuidText, RejectsMalformedText) {
    const char16_t* bad[] = {
        u"",
        u"E20DFE6A-EB73-11D2-AF1C-0000C09D15A3",    // no braces
        u"{E20DFE6A-EB73-11D2-AF1C-0000C09D15A3}x", // trailing text
        u"{E20DFE6A-EB73-11D2-AF1C-0000C09D15A}",   // short
        u"{E20DFE6A+EB73-11D2-AF1C-0000C09D15A3}",  // wrong separator
        u"{E20DFE6G-EB73-11D2-AF1C-0000C09D15A3}",  // not hexadecimal
    };
    for (const char16_t* text : bad) {
        // Starts from a valid GUID, so that finding GUID_NULL afterwards proves the failed parse
        // reset the output.
        CLSID clsid = kEngine;
        EXPECT_EQ(CLSIDFromString(text, &clsid), CO_E_CLASSSTRING);
        EXPECT_EQ(clsid, GUID_NULL);
        IID iid{};
        EXPECT_EQ(IIDFromString(text, &iid), E_INVALIDARG);
    }
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromString(nullptr, &clsid), CO_E_CLASSSTRING);
}

TEST(TaskMemory, ReallocOfZeroFreesAndNullAllocates) {
    void* p = CoTaskMemRealloc(nullptr, 16);
    ASSERT_NE(p, nullptr);
    // A size of 0 frees the block and returns null, so p must not be freed again.
    EXPECT_EQ(CoTaskMemRealloc(p, 0), nullptr);
    CoTaskMemFree(nullptr);
}

} // namespace
