#pragma once

// The plug-in loader. Plug-ins are found by class identifier under
// HKLM\SOFTWARE\Torlesk\PlugIns\{CLSID}\InprocServer32 (default value: the
// module path), never through COM activation. The module is loaded once and
// stays loaded; its DllGetClassObject(clsid, iid, ppv) returns the object
// itself, not a class factory. Only S_OK with an object counts: anything else
// is E_FAIL, with *ppv NULL. The context and reserved arguments are ignored.

#include <platform/com.h>

HRESULT VPGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID* ppv);
