#pragma once

// A description of the running Windows version for the About page, such as
// "Microsoft Windows XP Professional version 5.1 \r\nService Pack 1 (Build
// 2600)". Built on first use and kept; when the version cannot be had the
// text stays empty and the next call tries again.

#include <platform/cstring.h>
#include <platform/process.h>

class COSVersionText {
public:
    COSVersionText();

    void GetText(CString& strText);

private:
    void Build();
    // The 95 family's product name, and the NT family's edition.
    CString Windows9xName() const;
    CString NTEdition() const;

    OSVERSIONINFOEXA m_osvi;
    BOOL m_bOsVersionInfoEx;
    BOOL m_bKnown;
    CString m_strText;
};
