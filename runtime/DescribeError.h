#pragma once

// Turns any HRESULT into three texts for people: the facility's name, the
// symbolic name of the value and a description. Never fails; keeps no state
// and may run on any thread at once.

#include <platform/cstring.h>
#include <platform/errors.h>

void DescribeError(HRESULT hr, CString& strFacility, CString& strName, CString& strDescription);
