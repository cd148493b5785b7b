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

// A copy of the entry id of one of the script's tables, or nothing with the
// last error set.
template <typename Entry>
std::optional<Entry> FindInScript(HINSTANCE hInstance, std::map<UINT, Entry> ResourceScript::*table,
                                  UINT id) {
    const ResourceScript* script = ScriptOf(hInstance);
    if (!script)
        return std::nullopt;
    const auto it = (script->*table).find(id);
    if (it == (script->*table).end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return std::nullopt;
    }
    return it->second;
}

} // namespace

int LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    *lpBuffer = '\0';
    std::optional<std::string> text = FindInScript(hInstance, &ResourceScript::strings, uID);
    if (!text)
        return 0;
    if (cchBufferMax == 1)
        text->clear();
    CutToLimit(*text, cchBufferMax - 1);
    std::memcpy(lpBuffer, text->c_str(), text->size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<int>(text->size());
}

std::optional<DialogTexts> platform::LoadDialogTexts(HINSTANCE hInstance, UINT nDialogId) {
    return FindInScript(hInstance, &ResourceScript::dialogs, nDialogId);
}

std::optional<std::vector<MenuItemData>> platform::LoadMenuItems(HINSTANCE hInstance, UINT nMenuId) {
    return FindInScript(hInstance, &ResourceScript::menus, nMenuId);
}
