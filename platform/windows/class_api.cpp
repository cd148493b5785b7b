// Window classes and registered messages.

#include "windows/atom_table.h"
#include "windows/text.h"
#include "windows/window_class.h"

#include <platform/windows.h>

using namespace platform;

// The atom is added before the class is registered because Register needs it. A name whose class
// is then refused keeps its number, as AtomTable offers no removal.
ATOM RegisterClassExA(const WNDCLASSEXA* lpWndClass) {
    if (!lpWndClass || lpWndClass->cbSize != sizeof(WNDCLASSEXA) || !lpWndClass->lpfnWndProc ||
        IsIntAtom(lpWndClass->lpszClassName) || lpWndClass->cbWndExtra < 0 || lpWndClass->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const ATOM atom = AtomTable::Instance().Add(lpWndClass->lpszClassName);
    if (!atom || !ClassTable::Instance().Register(*lpWndClass, atom))
        return 0;
    return atom;
}

ATOM RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // WNDCLASSA has neither a size nor a small icon, so the size that RegisterClassExA checks is
    // filled in here and the last field stays null.
    const WNDCLASSEXA ex{sizeof(WNDCLASSEXA),      lpWndClass->style,         lpWndClass->lpfnWndProc,
                         lpWndClass->cbClsExtra,   lpWndClass->cbWndExtra,    lpWndClass->hInstance,
                         lpWndClass->hIcon,        lpWndClass->hCursor,       lpWndClass->hbrBackground,
                         lpWndClass->lpszMenuName, lpWndClass->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

BOOL UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    if (!lpClassName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ClassTable::Instance().Unregister(lpClassName);
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx) {
    // A null name and an unknown name both leave cls null, so the error below depends on lpwcx
    // alone.
    const auto cls = lpszClass ? ClassTable::Instance().Find(lpszClass) : nullptr;
    if (!cls || !lpwcx) {
        SetLastError(lpwcx ? ERROR_CLASS_DOES_NOT_EXIST : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpwcx = cls->info;
    return cls->atom; // non-zero: the class atom
}

BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
    WNDCLASSEXA ex{};
    // GetClassInfoExA sets the last error itself when the class is not found; only a null
    // lpWndClass, for which it is not called, is reported here.
    const BOOL found = lpWndClass ? GetClassInfoExA(hInstance, lpClassName, &ex) : FALSE;
    if (found)
        *lpWndClass = {ex.style, ex.lpfnWndProc, ex.cbClsExtra,    ex.cbWndExtra,   ex.hInstance,
                       ex.hIcon, ex.hCursor,     ex.hbrBackground, ex.lpszMenuName, ex.lpszClassName};
    else if (!lpWndClass)
        SetLastError(ERROR_INVALID_PARAMETER);
    return found;
}

UINT RegisterWindowMessageA(LPCSTR lpString) {
    if (!lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Messages and classes share one table, so a message named "Foo" gets the same number as a
    // class named "foo".
    return AtomTable::Instance().Add(lpString);
}
