// LoadStringA, the dialog texts and the menus: the texts of the module's script in the
// thread's language.
#include "resources/module_resources.h"
#include "ui/prompt_text.h"

#include <platform/resources.h>

#include <cstring>

using namespace platform;

namespace {

const ResourceScript* ScriptOf(HINSTANCE hInstance) {
    ModuleResourceTable* table = ResourceTableOf(hInstance);
    if (!table)
        return nullptr;
    const ResourceScript* script = table->Script(GetThreadUILanguage());
    if (!script)
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return script;
}

} // namespace

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *lpBuffer = '\0';
    const ResourceScript* script = ScriptOf(hInstance);
    if (!script)
        return 0;
    const auto it = script->strings.find(uID);
    if (it == script->strings.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    std::string text = cchBufferMax > 1 ? it->second : std::string();
    CutToLimit(text, cchBufferMax - 1);
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(text.size());
}

std::optional<DialogTexts> platform::LoadDialogTexts(HINSTANCE hInstance, UINT nDialogId) {
    const ResourceScript* script = ScriptOf(hInstance);
    if (!script)
        return std::nullopt;
    const auto it = script->dialogs.find(nDialogId);
    if (it == script->dialogs.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::vector<MenuItemData>> platform::LoadMenuItems(HINSTANCE hInstance, UINT nMenuId) {
    const ResourceScript* script = ScriptOf(hInstance);
    if (!script)
        return std::nullopt;
    const auto it = script->menus.find(nMenuId);
    if (it == script->menus.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return std::nullopt;
    }
    return it->second;
}
