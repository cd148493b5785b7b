// VARIANT values: what a value owns (a BSTR, a reference on an interface),
// copying it, and the conversions between the integer types, VT_BOOL and
// VT_BSTR that event handlers and automation callers ask for.
#include <platform/automation.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

// The types a value may hold here, by value or by reference. Arrays are not
// built here; VT_VARIANT exists only as a reference.
bool IsKnownType(VARTYPE type) {
    // Accepted before the switch, which does not list VT_VARIANT, so a variant held by value is
    // refused.
    if (type == (VT_VARIANT | VT_BYREF))
        return true;
    // Any flag besides VT_BYREF makes the type unknown; VT_ARRAY | VT_I4 stops here although VT_I4
    // alone is accepted.
    if (type & ~(VT_TYPEMASK | VT_BYREF))
        return false;
    switch (type & VT_TYPEMASK) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

// Copies src into dest, which owns nothing: a BSTR is duplicated, an
// interface gets a reference.
HRESULT CopyOwned(VARIANT* dest, const VARIANT& src) {
    *dest = src;
    // The assignment above copied the pointers too, so until this switch has run dest shares what
    // src owns. By-reference types match no case, as VT_BSTR | VT_BYREF is not VT_BSTR, and keep
    // the plain pointer.
    switch (src.vt) {
    case VT_BSTR:
        if (src.bstrVal) {
            // Copied by byte count rather than as a C text, so embedded NULs and an odd last byte
            // survive.
            dest->bstrVal =
                SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src.bstrVal), SysStringByteLen(src.bstrVal));
            if (!dest->bstrVal) {
                // Leaves an empty value instead of a VT_BSTR whose duplicate does not exist.
                VariantInit(dest);
                return E_OUTOFMEMORY;
            }
        }
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (src.punkVal)
            src.punkVal->AddRef();
        break;
    default:
        break;
    }
    return S_OK;
}

// The value a by-reference variant points at, as a variant of its own type
// that owns nothing.
std::optional<VARIANT> Dereferenced(const VARIANT& src) {
    // A plain value comes back as a bitwise copy that shares its text or interface with src, so
    // the caller must not clear it.
    if (!(src.vt & VT_BYREF))
        return src;
    if (!src.byref)
        return std::nullopt;
    // Recursion also follows an inner variant that is itself by reference, down to a plain value
    // or a null pointer.
    if (src.vt == (VT_VARIANT | VT_BYREF))
        return Dereferenced(*src.pvarVal);
    VARIANT value;
    VariantInit(&value);
    value.vt = static_cast<VARTYPE>(src.vt & ~VT_BYREF);
    switch (value.vt) {
    case VT_I1:
    case VT_UI1:
        // Signed and unsigned types share a case because just the bits are copied; IntegerOf later
        // reads the same union bytes with the right sign.
        value.bVal = *static_cast<const BYTE*>(src.byref);
        break;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        value.iVal = *static_cast<const SHORT*>(src.byref);
        break;
    case VT_R8:
    case VT_DATE:
        value.dblVal = *static_cast<const double*>(src.byref);
        break;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        // Texts and interfaces are both single pointers in the union, so one slot serves them all.
        // Nothing is duplicated and no reference is added.
        value.byref = *static_cast<void* const*>(src.byref);
        break;
    default: // the 4-byte types
        value.lVal = *static_cast<const LONG*>(src.byref);
        break;
    }
    return value;
}

// Widens to 64 bits so that each listed type fits with its sign, including the largest VT_UI4,
// 4294967295. Types without a case, such as VT_NULL, VT_R8 and interfaces, give no number, which
// VariantChangeType turns into a type mismatch.
std::optional<int64_t> IntegerOf(const VARIANT& value) {
    switch (value.vt) {
    case VT_EMPTY:
        return 0;
    case VT_I1:
        return value.cVal;
    case VT_UI1:
        return value.bVal;
    case VT_I2:
    // The truth value is read as a 16-bit integer, so VARIANT_TRUE becomes -1.
    case VT_BOOL:
        return value.iVal;
    case VT_UI2:
        return value.uiVal;
    case VT_I4:
    case VT_INT:
    case VT_ERROR:
        return value.lVal;
    case VT_UI4:
    case VT_UINT:
        return value.ulVal;
    default:
        return std::nullopt;
    }
}

// One character outside ASCII makes the whole result empty, and ParseText treats that like an
// empty text: no value.
std::string Narrow(BSTR text) {
    std::string narrow;
    for (UINT i = 0; i < SysStringLen(text); ++i) {
        if (text[i] > 0x7F)
            return {}; // no number or truth word holds other characters
        narrow += static_cast<char>(text[i]);
    }
    return narrow;
}

// A number text (surrounding blanks allowed), or "True"/"False" in any case
// for a truth value.
std::optional<int64_t> ParseText(BSTR text, bool truthWords) {
    std::string narrow = Narrow(text);
    const size_t first = narrow.find_first_not_of(" \t");
    const size_t last = narrow.find_last_not_of(" \t");
    // Catches empty and all-blank texts, so narrow[0] below exists. For " 250 " first is 1 and
    // last is 3, and the three characters from 1 are kept.
    if (first == std::string::npos)
        return std::nullopt;
    narrow = narrow.substr(first, last - first + 1);
    if (truthWords) {
        // Folds ASCII letters by hand, so the result does not depend on the locale. A text that is
        // neither word goes on to be parsed as a number.
        std::string folded;
        for (char c : narrow)
            folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (folded == "true")
            return -1;
        if (folded == "false")
            return 0;
    }
    int64_t number = 0;
    // std::from_chars does not accept a leading plus sign, so it is skipped here.
    const char* begin = narrow.data() + (narrow[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, narrow.data() + narrow.size(), number);
    // Parsing must use up the whole text: "25O" stops after 25 at the letter and is refused.
    if (error != std::errc() || end != narrow.data() + narrow.size())
        return std::nullopt;
    return number;
}

// Truth values are handled before IntegerOf, which would turn them into "-1" or "0". VT_EMPTY
// gives an empty text, although IntegerOf counts it as 0.
HRESULT TextOf(const VARIANT& value, BSTR* text) {
    std::string narrow;
    if (value.vt == VT_BOOL)
        narrow = value.boolVal ? "True" : "False";
    else if (const auto number = IntegerOf(value); number && value.vt != VT_EMPTY)
        narrow = std::to_string(*number);
    else if (value.vt != VT_EMPTY)
        return DISP_E_TYPEMISMATCH;
    std::u16string wide(narrow.begin(), narrow.end());
    *text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
}

// Works for types narrower than 64 bits: their limits convert to int64_t unchanged, so a negative
// n is not wrapped when compared with an unsigned limit.
template <class T> bool Fits(int64_t n) {
    return n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max();
}

// Stores a number as the integer type asked for.
HRESULT StoreInteger(int64_t n, VARTYPE type, VARIANT* out) {
    // The cases write the narrowed number before the range is judged, but vt is set last and only
    // if it fits. Thus 40000 as VT_I2 exceeds 32767, gives DISP_E_OVERFLOW and leaves the type of
    // out as it was.
    bool fits = false;
    switch (type) {
    case VT_I1:
        fits = Fits<int8_t>(n);
        out->cVal = static_cast<CHAR>(n);
        break;
    case VT_UI1:
        fits = Fits<uint8_t>(n);
        out->bVal = static_cast<BYTE>(n);
        break;
    case VT_I2:
        fits = Fits<int16_t>(n);
        out->iVal = static_cast<SHORT>(n);
        break;
    case VT_UI2:
        fits = Fits<uint16_t>(n);
        out->uiVal = static_cast<USHORT>(n);
        break;
    case VT_I4:
    case VT_INT:
        fits = Fits<int32_t>(n);
        out->lVal = static_cast<LONG>(n);
        break;
    case VT_UI4:
    case VT_UINT:
        fits = Fits<uint32_t>(n);
        out->ulVal = static_cast<ULONG>(n);
        break;
    case VT_BOOL:
        // Truth cannot overflow: zero is false and any other number, such as 7, is stored as
        // VARIANT_TRUE.
        fits = true;
        out->boolVal = n ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    default:
        return DISP_E_TYPEMISMATCH;
    }
    if (!fits)
        return DISP_E_OVERFLOW;
    out->vt = type;
    return S_OK;
}

} // namespace

// Sets the type and frees nothing, so it is meant for a variant that owns nothing yet; calling it
// on a live text would leak the text.
void VariantInit(VARIANTARG* pvarg) {
    pvarg->vt = VT_EMPTY;
}

// Reads the type first, so the variant must have been initialised. An unknown type is refused
// before anything changes, and after success the value is VT_EMPTY, which makes a second clear
// harmless.
HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg)
        return E_INVALIDARG;
    if (!IsKnownType(pvarg->vt))
        return DISP_E_BADVARTYPE;
    switch (pvarg->vt) {
    case VT_BSTR:
        SysFreeString(pvarg->bstrVal);
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        if (pvarg->punkVal)
            pvarg->punkVal->Release();
        break;
    default:
        break;
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc)
        return E_INVALIDARG;
    if (!IsKnownType(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    // Copying onto itself has to stop here, because the clear below would free the very text or
    // reference about to be copied.
    if (pvargDest == pvargSrc)
        return S_OK;
    // The old value goes before the copy is made, so if duplicating a text then fails, the
    // destination ends up empty and not with its old value.
    const HRESULT cleared = VariantClear(pvargDest);
    if (FAILED(cleared))
        return cleared;
    return CopyOwned(pvargDest, *pvargSrc);
}

HRESULT VariantCopyInd(VARIANT* pvarDest, const VARIANTARG* pvargSrc) {
    if (!pvarDest || !pvargSrc)
        return E_INVALIDARG;
    if (!IsKnownType(pvargSrc->vt))
        return DISP_E_BADVARTYPE;
    // This view still shares its pointers with the source; CopyOwned turns it into a value with
    // its own text or reference.
    const auto value = Dereferenced(*pvargSrc);
    if (!value)
        return E_INVALIDARG;
    VARIANT copy;
    const HRESULT copied = CopyOwned(&copy, *value);
    if (FAILED(copied))
        return copied;
    // The source may be the destination: it is cleared only once copied.
    VariantClear(pvarDest);
    *pvarDest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT, VARTYPE vt) {
    if (!pvargDest || !pvarSrc)
        return E_INVALIDARG;
    // The result has to hold its own value, so a by-reference target type is refused, while a
    // by-reference source is followed.
    if (!IsKnownType(pvarSrc->vt) || !IsKnownType(vt) || (vt & VT_BYREF))
        return DISP_E_BADVARTYPE;
    const auto value = Dereferenced(*pvarSrc);
    if (!value)
        return E_INVALIDARG;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = S_OK;
    // Equal types are duplicated without conversion, which is how types that IntegerOf does not
    // read, such as VT_R8, can still succeed.
    if (value->vt == vt) {
        hr = CopyOwned(&result, *value);
    } else if (vt == VT_BSTR) {
        result.vt = VT_BSTR;
        hr = TextOf(*value, &result.bstrVal);
        if (FAILED(hr))
            result.vt = VT_EMPTY;
    } else {
        // Other conversions pass through one 64-bit number: " 250 " is parsed to 250 and stored as
        // VT_I4, whereas -1 for VT_UI4 fails the range check. The words for true and false count
        // only when the target is VT_BOOL.
        std::optional<int64_t> number =
            value->vt == VT_BSTR ? ParseText(value->bstrVal, vt == VT_BOOL) : IntegerOf(*value);
        hr = number ? StoreInteger(*number, vt, &result) : DISP_E_TYPEMISMATCH;
    }
    // Returning before the clear keeps the destination's old value when a conversion fails.
    if (FAILED(hr))
        return hr;
    // The destination may be the source: it is cleared only once converted.
    VariantClear(pvargDest);
    *pvargDest = result;
    return S_OK;
}
