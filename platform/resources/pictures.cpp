// Icons, bitmaps and custom data: the bytes the resource compiler embedded.
// A handle (HRSRC, HGLOBAL, HICON, HBITMAP) is the address of the module's
// blob, so it lives as long as the module.
#include "resources/module_resources.h"

#include <platform/resources.h>

#include <algorithm>
#include <vector>

using namespace platform;

namespace {

// The blob type a FindResourceA type names: "ICON", "BITMAP" or the text.
std::optional<std::string> TypeName(LPCSTR lpType) {
    if (!lpType)
        return std::nullopt;
    // Above this test lpType is a real string pointer; below it, it is a small integer that must
    // not be read as text.
    if (!IS_INTRESOURCE(lpType))
        return std::string(lpType);
    // An icon and an icon group are one SVG or PNG blob here, so both types lead to the same name.
    if (lpType == RT_ICON || lpType == RT_GROUP_ICON)
        return "ICON";
    if (lpType == RT_BITMAP)
        return "BITMAP";
    return std::nullopt;
}

const ResourceBlob* FindBlob(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    const std::optional<std::string> type = TypeName(lpType);
    if (!type) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    ModuleResourceTable* table = ResourceTableOf(hModule);
    if (!table)
        return nullptr;
    // Blobs have numeric ids only: MAKEINTRESOURCEA(203) looks for id 203, while a name given as
    // text or as null ends as not found.
    const ResourceBlob* blob =
        IS_INTRESOURCE(lpName) && lpName
            ? table->Find(*type, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(lpName)))
            : nullptr;
    if (!blob)
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return blob;
}

} // namespace

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
    return reinterpret_cast<HRSRC>(const_cast<ResourceBlob*>(FindBlob(hModule, lpName, lpType)));
}

// This call takes the type before the name, the reverse of FindResourceA, so the two are swapped
// when passed on.
HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD) {
    // Pictures and data are the same in every language.
    return FindResourceA(hModule, lpName, lpType);
}

BOOL EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam) {
    const std::optional<std::string> type = TypeName(lpType);
    ModuleResourceTable* table = type && lpEnumFunc ? ResourceTableOf(hModule) : nullptr;
    if (!table) {
        // When the arguments were fine, ResourceTableOf has already set the last error, and it
        // must stay.
        if (!type || !lpEnumFunc)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<UINT> ids;
    const ModuleResources* resources = table->Resources();
    for (size_t i = 0; i < resources->count; ++i)
        if (*type == resources->blobs[i].type)
            ids.push_back(resources->blobs[i].id);
    if (ids.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    // The callback sees ascending ids, whatever order the blobs were embedded in.
    std::sort(ids.begin(), ids.end());
    // A callback that returns FALSE ends the walk early, and the result is still TRUE.
    for (const UINT id : ids)
        if (!lpEnumFunc(hModule, lpType, MAKEINTRESOURCEA(id), lParam))
            break;
    return TRUE;
}

HGLOBAL LoadResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo)
        SetLastError(ERROR_INVALID_HANDLE);
    // Nothing is loaded: the HRSRC is already the blob's address, and the HGLOBAL is the same
    // pointer.
    return reinterpret_cast<HGLOBAL>(hResInfo);
}

LPVOID LockResource(HGLOBAL hResData) {
    if (!hResData)
        return nullptr;
    // The const is cast away only to fit the signature; the bytes are the module's embedded data,
    // not a copy.
    return const_cast<unsigned char*>(reinterpret_cast<const ResourceBlob*>(hResData)->data);
}

DWORD SizeofResource(HMODULE, HRSRC hResInfo) {
    if (!hResInfo) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(reinterpret_cast<const ResourceBlob*>(hResInfo)->size);
}

BOOL FreeResource(HGLOBAL) {
    // There is nothing to free, and for this function FALSE is the value that means success.
    return FALSE;
}

HICON LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
    return reinterpret_cast<HICON>(const_cast<ResourceBlob*>(FindBlob(hInstance, lpIconName, RT_ICON)));
}

HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
    return reinterpret_cast<HBITMAP>(const_cast<ResourceBlob*>(FindBlob(hInstance, lpBitmapName, RT_BITMAP)));
}

BOOL DestroyIcon(HICON) {
    // The icon is part of its module, so the handle still works afterwards.
    return TRUE;
}

std::optional<std::string_view> platform::ImageOfHandle(const void* handle) {
    // Looking the handle up first means that one from elsewhere, or a custom data blob, gives
    // nothing instead of being read as an image.
    const ResourceBlob* blob = KnownImageBlob(handle);
    if (!blob)
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(blob->data), blob->size);
}
