#pragma once

// A text that one thread rewrites while others read it (the service
// account's user name, which the client program sets and every connection
// worker reads): each access is a whole copy under a lock of its own.

#include "runtime/CritSec.h"
#include "runtime/ScopedLock.h"

#include <platform/cstring.h>

class CSharedText {
public:
    CSharedText() = default;
    CSharedText(const CSharedText&) = delete;
    CSharedText& operator=(const CSharedText&) = delete;

    CSharedText& operator=(const char* pszText) {
        Set(pszText);
        return *this;
    }
    void Set(const char* pszText) {
        const CString sText(pszText);
        CScopedLock lock(m_cs);
        m_sText = sText;
    }
    CString Get() const {
        CScopedLock lock(m_cs);
        return m_sText;
    }

private:
    mutable CCritSec m_cs;
    CString m_sText;
};
