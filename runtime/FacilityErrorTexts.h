#pragma once

// Name and description texts for the HRESULT facilities that carry this
// system's own codes. Each function fills both texts; a code without an entry
// gets a fallback name and an empty description.

#include <platform/cstring.h>

// Facility 0x3E8: a Windows Sockets error number or a code of the
// communication library.
void DescribeWinSockError(int iCode, CString& strName, CString& strDescription);

// Facility 0x200: an HTTP status and its class digit (the hundreds digit).
void DescribeHttpStatus(int iStatus, int iClassDigit, CString& strName, CString& strDescription);

// Facility 0x501: an error of a codec engine or of the codec adapter.
void DescribeCompressionError(int iCode, CString& strName, CString& strDescription);

// Facility 0x600: an answer of the authentication server or a settings error.
void DescribeServiceControllerError(int iCode, CString& strName, CString& strDescription);
