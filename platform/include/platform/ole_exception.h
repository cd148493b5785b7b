#pragma once

// The application framework's OLE exception: it carries a status code, is
// made with new, thrown as a pointer by AfxThrowOleException, and the handler
// that catches it frees it with Delete():
//
//     try { ... AfxThrowOleException(E_INVALIDARG); ... }
//     catch (COleException* e) { const SCODE sc = e->m_sc; e->Delete(); ... }

#include <platform/com.h>

class COleException {
public:
    explicit COleException(SCODE sc) : m_sc(sc) {}
    COleException(const COleException&) = delete;
    COleException& operator=(const COleException&) = delete;

    // Frees an exception that AfxThrowOleException made.
    void Delete() { delete this; }

    SCODE m_sc;
};

[[noreturn]] inline void AfxThrowOleException(SCODE sc) {
    throw new COleException(sc);
}
