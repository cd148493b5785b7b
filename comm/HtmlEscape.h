#pragma once

#include <platform/cstring.h>

// The text with the characters that start markup in element content (& < >)
// written as character references, so that a text from outside (a server
// message, a host name) can never add markup to a page. The pages put texts
// only between tags, never into attribute values, so quotes stay as they are.
CString HtmlEscape(const char* pszText);
