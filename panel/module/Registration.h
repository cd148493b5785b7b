#pragma once

// What VxPanel's self-registration writes and removes. There is no registrar
// for registration scripts yet, so the keys come from a table in code:
//
//   HKCR\AuthDlg.AuthUI.1                "AuthUI Class", CLSID
//   HKCR\AuthDlg.AuthUI                  "AuthUI Class", CLSID, CurVer
//   HKCR\CLSID\{897FFCBE-...}            "AuthUI Class", ProgID,
//        VersionIndependentProgID, Programmable, TypeLib,
//        InprocServer32 = the module's path, ThreadingModel "Both"
//   HKLM\SOFTWARE\Torlesk\Client\RadiusAuth  SavePasswd = 1
//
// Unregistration removes the first three keys with everything below them;
// the product's keys and HKCR\CLSID are never removed.

#include <platform/errors.h>

#include <string>

// Writes every value: S_OK, or SELFREG_E_CLASS at the first that fails.
HRESULT RegisterPanelClasses(const std::string& strModulePath);
// Removes the class keys: S_OK whatever happens.
HRESULT UnregisterPanelClasses();
