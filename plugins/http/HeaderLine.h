#pragma once

// One field of a header ("Name: value"), or one of the named parts of the
// start line, as a field object: its value text and its time.

#include "interfaces/IVPFieldBase.h"

#include <string>

namespace vxhttp {

class HeaderLine final : public IVP_FieldBase {
public:
    // A field line; the name is what stands before the first colon, the value
    // what follows it without surrounding blanks.
    void SetLine(std::string text);
    // A part of the start line: no name, the text is the value.
    void SetValue(std::string value);

    const std::string& Text() const { return m_text; }
    const std::string& Name() const { return m_name; }
    const std::string& Value() const { return m_value; }
    bool Dropped() const { return m_dropped; }
    void Drop() { m_dropped = true; }

    STDMETHODIMP GetContentType(LPCSTR* ppszType) override;
    STDMETHODIMP SetQualityFactor(double) override { return E_NOTIMPL; }
    STDMETHODIMP GetContentLength(int* pnLength) override;
    STDMETHODIMP GetStatusCode(int* pnStatus) override;
    STDMETHODIMP SetUserID(LPCSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetFieldByNumber(int, IVP_FieldBase** ppField) override;
    STDMETHODIMP GetField(LPCSTR, IVP_FieldBase** ppField) override;
    STDMETHODIMP_(LPCSTR) GetValue() override { return m_value.c_str(); }
    STDMETHODIMP GetTime(int* pnTime) override;
    STDMETHODIMP SetContentLength(int) override { return E_NOTIMPL; }

private:
    std::string m_text;
    std::string m_name;
    std::string m_value;
    bool m_dropped = false;
};

} // namespace vxhttp
