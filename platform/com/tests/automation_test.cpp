/*
 * Exercises the length-counted string and VARIANT functions: allocation and resizing of texts,
 * clearing, copying with and without following a reference, and type conversion. Ownership is
 * checked through visible effects: an object with a public reference count shows what a copy added
 * or a clear released, and unequal text pointers show a real duplicate. The conversion cases sit
 * in a table, and each source reaches the call behind a by-reference variant. Texts are compared
 * by their counted length, and what the tests allocate is freed before each one ends.
 */
#include <platform/automation.h>

#include "com/tests/counted_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Takes the length from the BSTR's own count, so embedded NULs stay in the result. A null BSTR
// reads as an empty text, since its length is 0.
std::u16string Text(BSTR b) {
    return std::u16string(b ? b : u"", SysStringLen(b));
}

TEST(Bstr, LengthsTerminatorsAndEmbeddedNuls) {
    BSTR plain = SysAllocString(u"zanoxi");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(SysStringLen(plain), 6u);
    EXPECT_EQ(SysStringByteLen(plain), 12u);
    EXPECT_EQ(plain[6], u'\0') << "a BSTR is also a C text";

    const char16_t withNul[] = {u'a', u'\0', u'b'};
    BSTR counted = SysAllocStringLen(withNul, 3);
    EXPECT_EQ(Text(counted), std::u16string(withNul, 3)) << "the count, not the first NUL, ends it";

    BSTR zeroed = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(Text(zeroed), std::u16string(4, u'\0'));

    // Bytes: an odd count is kept, and a whole NUL character still follows.
    BSTR bytes = SysAllocStringByteLen("abc", 3);
    // Three bytes are one whole 16-bit character and a half: the byte length stays 3 while the
    // character length rounds down, 3 / 2 = 1. The comparison of 5 bytes covers the three data
    // bytes and the two zero bytes of the terminator.
    EXPECT_EQ(SysStringByteLen(bytes), 3u);
    EXPECT_EQ(SysStringLen(bytes), 1u);
    EXPECT_EQ(std::memcmp(bytes, "abc\0\0", 5), 0);

    // A null source gives a null BSTR rather than an empty one, and a null BSTR counts as length 0
    // and may be freed.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);

    // Reallocation replaces the pointer held in plain and frees the old text, so the loop at the
    // end still frees plain exactly once.
    EXPECT_TRUE(SysReAllocString(&plain, u"bo"));
    EXPECT_EQ(Text(plain), u"bo");
    EXPECT_TRUE(SysReAllocStringLen(&plain, u"xyz", 2));
    EXPECT_EQ(Text(plain), u"xy");
    for (BSTR b : {plain, counted, zeroed, bytes})
        SysFreeString(b);
}

TEST(Variant, ClearFreesWhatTheValueOwnsAndNothingElse) {
    comtest::Counted object;
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);

    v.vt = VT_UNKNOWN;
    v.punkVal = &object;
    // Stands for the reference the variant owns. The count goes from 1 to 2 here and back to 1
    // when the variant is cleared.
    object.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(v.vt, VT_EMPTY);

    // A reference owns nothing.
    IUnknown* held = &object;
    v.vt = VT_UNKNOWN | VT_BYREF;
    v.ppunkVal = &held;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(object.references, 1u);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"freed by the sanitizer's leak check if not");
    EXPECT_EQ(VariantClear(&v), S_OK);

    // A type not built here is refused and the value left alone.
    v.vt = VT_ARRAY | VT_I4;
    EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_I4);
}

TEST(Variant, CopyDuplicatesTextsReferencesInterfacesAndReadsThroughReferences) {
    comtest::Counted object;
    VARIANT source, copy;
    VariantInit(&source);
    VariantInit(&copy);

    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(u"http://origin/");
    ASSERT_EQ(VariantCopy(&copy, &source), S_OK);
    // The two pointers must differ because both variants are cleared separately; a shared text
    // would be freed twice.
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    EXPECT_EQ(Text(copy.bstrVal), u"http://origin/");

    // Copying over a value clears it first; the interface gains a reference.
    VARIANT unknown;
    // This variant borrows the object without adding a reference, so it is not cleared; the second
    // reference counted below belongs to copy.
    unknown.vt = VT_DISPATCH;
    unknown.punkVal = &object;
    ASSERT_EQ(VariantCopy(&copy, &unknown), S_OK);
    EXPECT_EQ(object.references, 2u);
    VariantClear(&copy);
    EXPECT_EQ(object.references, 1u);

    // A by-reference value to a variant holding a text, as events pass URLs.
    VARIANT reference;
    reference.vt = VT_VARIANT | VT_BYREF;
    reference.pvarVal = &source;
    ASSERT_EQ(VariantCopyInd(&copy, &reference), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_EQ(Text(copy.bstrVal), u"http://origin/");
    EXPECT_NE(copy.bstrVal, source.bstrVal);
    ASSERT_EQ(VariantCopy(&copy, &reference), S_OK);
    EXPECT_EQ(copy.vt, VT_VARIANT | VT_BYREF) << "VariantCopy keeps the reference";

    // By now copy merely points at source, so clearing source first does no harm: clearing a
    // by-reference value does not touch what it points at.
    VariantClear(&source);
    VariantClear(&copy);
}

TEST(Variant, ChangeTypeBetweenIntegersTruthAndText) {
    const struct {
        const char* what;
        VARTYPE from;
        LONG number;          // for the integer and truth sources
        const char16_t* text; // for a text source
        VARTYPE to;
        HRESULT hr;
        // Compared for successful number and truth results; in the failing rows the 0 is a filler.
        LONG expected;
        // A non-null pointer selects the text comparison, so the row that expects an empty text
        // gives u"" and not nullptr.
        const char16_t* expectedText;
    } cases[] = {
        {"number text to I4", VT_BSTR, 0, u" 250 ", VT_I4, S_OK, 250, nullptr},
        {"negative text to I4", VT_BSTR, 0, u"-3", VT_I4, S_OK, -3, nullptr},
        {"not a number", VT_BSTR, 0, u"25O", VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"empty text", VT_BSTR, 0, u"", VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
        {"too large for I2", VT_I4, 40000, nullptr, VT_I2, DISP_E_OVERFLOW, 0, nullptr},
        {"negative to UI4", VT_I4, -1, nullptr, VT_UI4, DISP_E_OVERFLOW, 0, nullptr},
        {"true word", VT_BSTR, 0, u"TRUE", VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"number to truth", VT_I4, 7, nullptr, VT_BOOL, S_OK, VARIANT_TRUE, nullptr},
        {"truth to I4", VT_BOOL, VARIANT_TRUE, nullptr, VT_I4, S_OK, -1, nullptr},
        {"I4 to text", VT_I4, -42, nullptr, VT_BSTR, S_OK, 0, u"-42"},
        {"truth to text", VT_BOOL, VARIANT_FALSE, nullptr, VT_BSTR, S_OK, 0, u"False"},
        {"empty to text", VT_EMPTY, 0, nullptr, VT_BSTR, S_OK, 0, u""},
        {"empty to I4", VT_EMPTY, 0, nullptr, VT_I4, S_OK, 0, nullptr},
        {"interface to I4", VT_UNKNOWN, 0, nullptr, VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT source, result;
        VariantInit(&source);
        // The destination must start as VT_EMPTY: a successful conversion clears it before
        // storing, and the failing rows check that this type is still there.
        VariantInit(&result);
        source.vt = c.from;
        if (c.from == VT_BSTR)
            source.bstrVal = SysAllocString(c.text);
        else if (c.from == VT_BOOL)
            source.boolVal = static_cast<VARIANT_BOOL>(c.number);
        else if (c.from == VT_UNKNOWN)
            source.punkVal = nullptr;
        else
            source.lVal = c.number;
        // Through a reference, as event arguments arrive.
        VARIANT reference;
        reference.vt = VT_VARIANT | VT_BYREF;
        reference.pvarVal = &source;
        EXPECT_EQ(VariantChangeType(&result, &reference, 0, c.to), c.hr);
        if (SUCCEEDED(c.hr)) {
            EXPECT_EQ(result.vt, c.to);
            if (c.expectedText) {
                EXPECT_EQ(Text(result.bstrVal), c.expectedText);
            } else if (c.to == VT_BOOL) {
                // A truth value fills just 16 bits of the union, so it is read through boolVal;
                // lVal would take in bytes the conversion did not set.
                EXPECT_EQ(result.boolVal, c.expected);
            } else {
                EXPECT_EQ(result.lVal, c.expected);
            }
        } else {
            EXPECT_EQ(result.vt, VT_EMPTY) << "a failed conversion leaves the destination alone";
        }
        VariantClear(&result);
        VariantClear(&source);
    }
}

TEST(Variant, ChangeTypeInPlaceReplacesTheText) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"12");
    // Source and destination are the same variant, so the number must be parsed before the text is
    // freed.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 12);
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
    EXPECT_EQ(Text(v.bstrVal), u"12");
    VariantClear(&v);
}

} // namespace
