#pragma once

// Resources: string tables, dialog texts, menus, icons, bitmaps and custom
// data that each module carries in English and Japanese under the same ids
// (kept as text and picture files in resources/, compiled into the module by
// vx_add_resources). Texts are UTF-8. The language is the calling thread's UI
// language: SetThreadUILanguage, else VX_UI_LANGUAGE, else the locale
// variables (LC_ALL, LC_MESSAGES, LANG); "ja..." chooses Japanese, anything
// else English. See platform/resources/README.md.

#include <platform/com.h>
#include <platform/errors.h>
#include <platform/types.h>

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

using LANGID = WORD;

#define LANG_JAPANESE 0x11
#define SUBLANG_ENGLISH_US 0x01
#define SUBLANG_JAPANESE_JAPAN 0x01
#define VX_LANGID_ENGLISH MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)
#define VX_LANGID_JAPANESE MAKELANGID(LANG_JAPANESE, SUBLANG_JAPANESE_JAPAN)

#define MAKEINTRESOURCEA(i) (reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)

// Resource types (FindResourceA). Icons, bitmaps and custom types are found;
// strings, menus and dialogs are read with their own calls.
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)
#define RT_RCDATA MAKEINTRESOURCEA(10)

// --- Languages --------------------------------------------------------------------------------
// The process's language, from VX_UI_LANGUAGE or the locale variables.
VXAPI LANGID GetUserDefaultUILanguage();
// The calling thread's language: the one it set, else the process's.
VXAPI LANGID GetThreadUILanguage();
// Sets the calling thread's language (English or Japanese; 0 goes back to
// the process's). Returns the language now in force, or 0 with
// ERROR_INVALID_PARAMETER for a language without resources.
VXAPI LANGID SetThreadUILanguage(LANGID LangId);

// --- Strings --------------------------------------------------------------------------------
// Copies string uID of the module (null: the program) into lpBuffer, cut to
// cchBufferMax - 1 bytes at a character boundary and NUL-ended; returns the
// bytes copied. 0 with ERROR_RESOURCE_NAME_NOT_FOUND for a missing string,
// ERROR_RESOURCE_DATA_NOT_FOUND for a module without resources.
VXAPI int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);

// --- Pictures and custom data -------------------------------------------------------------------
// FindResourceA finds icons (RT_ICON or RT_GROUP_ICON), bitmaps (RT_BITMAP)
// and custom types named by text ("RGB_data"); LoadResource and
// LockResource give the bytes (PNG or SVG for pictures), which live as long
// as the module. FreeResource does nothing.
VXAPI HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
VXAPI HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
VXAPI HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
VXAPI LPVOID LockResource(HGLOBAL hResData);
VXAPI DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
VXAPI BOOL FreeResource(HGLOBAL hResData);

// Calls lpEnumFunc with each name (MAKEINTRESOURCEA(id)) of the type, in id
// order, until it returns FALSE. FALSE with ERROR_RESOURCE_TYPE_NOT_FOUND
// when the module has none of the type.
using ENUMRESNAMEPROCA = BOOL(CALLBACK*)(HMODULE hModule, LPCSTR lpType, LPSTR lpName, LONG_PTR lParam);
VXAPI BOOL EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam);

// Shared handles of the module's icons and bitmaps: valid as long as the
// module, never freed (DestroyIcon does nothing and succeeds).
VXAPI HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
VXAPI HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
VXAPI BOOL DestroyIcon(HICON hIcon);

// The resources of the module that calls it (each module has its own copy of
// this inline function and of its anchor).
inline HINSTANCE AfxGetResourceHandle() {
    static const char anchor = 0;
    HMODULE hModule = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       &anchor, &hModule);
    return hModule;
}

namespace platform {

// Our own extension: the texts of a dialog template (its caption and its
// controls' texts by control id) in the thread's language, for the toolkit
// form that draws the dialog.
struct DialogTexts {
    std::string caption;
    std::map<int, std::string> texts;

    // The text of a control, empty when the template has none.
    std::string Text(int nControlId) const {
        const auto it = texts.find(nControlId);
        return it == texts.end() ? std::string() : it->second;
    }
};

// Nothing, with the last error set as LoadStringA sets it, when the module
// has no such dialog.
VXAPI std::optional<DialogTexts> LoadDialogTexts(HINSTANCE hInstance, UINT nDialogId);

// One item of a menu resource; a popup holds its own items.
struct MenuItemData {
    enum class Kind { Item, Separator, Popup };
    Kind kind = Kind::Item;
    UINT id = 0; // Item only
    std::string text;
    bool grayed = false;
    bool checked = false;
    std::vector<MenuItemData> children; // Popup only
};

// Our own extension: the items of a menu resource in the thread's language
// (nothing, with the last error set as LoadStringA sets it, when the module
// has no such menu), for the toolkit that draws it.
VXAPI std::optional<std::vector<MenuItemData>> LoadMenuItems(HINSTANCE hInstance, UINT nMenuId);

// The picture of a handle from LoadIconA or LoadBitmapA (PNG or SVG bytes),
// for the toolkit that draws it; nothing for any other handle.
VXAPI std::optional<std::string_view> ImageOfHandle(const void* handle);

// What the resource compiler writes into each module: its scripts (type
// "SCRIPT", id = the LANGID) and files, registered when the module loads.
struct ResourceBlob {
    const char* type; // "SCRIPT", "ICON", "BITMAP" or a custom type
    UINT id;
    const unsigned char* data;
    size_t size;
};
struct ModuleResources {
    const ResourceBlob* blobs;
    size_t count;
};
// Records the resources of the module that holds them; true.
VXAPI bool RegisterModuleResources(const ModuleResources* resources);

} // namespace platform
