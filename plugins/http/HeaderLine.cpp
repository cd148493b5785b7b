/*
 * Keeps a field line whole for writing it out and split into name and value for lookups, so a line
 * nobody changes leaves as it came in. SetLine and SetValue refill all three texts together.
 */
#include "plugins/http/HeaderLine.h"

#include "plugins/http/HttpDate.h"
#include "plugins/http/HttpText.h"

namespace vxhttp {

// Text without a colon becomes a name with an empty value. "Expires:  0 " gives the name "Expires"
// and the value "0", while the full text keeps its blanks.
void HeaderLine::SetLine(std::string text) {
    const size_t colon = text.find(':');
    m_name = text.substr(0, colon);
    m_value =
        colon == std::string::npos ? std::string() : TrimBlanks(std::string_view(text).substr(colon + 1));
    m_text = std::move(text);
}

void HeaderLine::SetValue(std::string value) {
    m_text = value;
    m_value = std::move(value);
    m_name.clear();
}

// The whole-header questions mean nothing for a single field.
STDMETHODIMP HeaderLine::GetContentType(LPCSTR* ppszType) {
    if (ppszType)
        *ppszType = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP HeaderLine::GetContentLength(int* pnLength) {
    if (pnLength)
        *pnLength = 0;
    return E_NOTIMPL;
}

STDMETHODIMP HeaderLine::GetStatusCode(int* pnStatus) {
    if (pnStatus)
        *pnStatus = 0;
    return E_NOTIMPL;
}

STDMETHODIMP HeaderLine::GetFieldByNumber(int, IVP_FieldBase** ppField) {
    if (ppField)
        *ppField = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP HeaderLine::GetField(LPCSTR, IVP_FieldBase** ppField) {
    if (ppField)
        *ppField = nullptr;
    return E_NOTIMPL;
}

// A value that is no usable date gives -1 and S_FALSE.
STDMETHODIMP HeaderLine::GetTime(int* pnTime) {
    if (!pnTime)
        return E_POINTER;
    const std::optional<int> time = ParseHttpDate(m_value);
    *pnTime = time.value_or(-1);
    return time ? S_OK : S_FALSE;
}

} // namespace vxhttp
