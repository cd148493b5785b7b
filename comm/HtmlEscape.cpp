/*
 * Builds the escaped text one character at a time in a new string, so an ampersand it writes is
 * not escaped again; null gives an empty text.
 */
#include "comm/HtmlEscape.h"

CString HtmlEscape(const char* pszText) {
    CString sOut;
    for (const char* p = pszText ? pszText : ""; *p; ++p) {
        switch (*p) {
        case '&':
            sOut += "&amp;";
            break;
        case '<':
            sOut += "&lt;";
            break;
        case '>':
            sOut += "&gt;";
            break;
        default:
            sOut += *p;
        }
    }
    return sOut;
}
