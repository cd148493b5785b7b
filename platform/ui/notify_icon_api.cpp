// Shell_NotifyIconA: the process's notification icons with the fields of
// every call so far, shown through the icon provider; and what the provider
// tells us about its tray.
#include "ui/provider_slot.h"
#include "windows/process_windows.h"

#include <platform/kernel.h>
#include <platform/shellapi.h>

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// The sum of all calls for one icon. hidden stays outside the part given to the provider, as a
// hidden icon is removed from the tray while its record is kept.
struct IconRecord {
    VXNOTIFYICON icon;
    bool hidden = false;
};

ProviderSlot<IVxNotifyIconProvider> g_provider;
std::mutex g_mutex; // guards g_icons; never held while the provider is called
std::map<std::pair<HWND, UINT>, IconRecord> g_icons;

// A text of a fixed-size field, which need not be NUL-ended.
std::string FieldText(const CHAR* field, size_t size) {
    // At most size - 1 bytes are taken, so a full field of 64 bytes without a NUL gives 63.
    return std::string(field, strnlen(field, size - 1));
}

// Fields whose flag is not set keep their earlier values, so a call that changes only the tip
// leaves the picture as it was.
void Merge(IconRecord& record, const NOTIFYICONDATAA& data) {
    VXNOTIFYICON& icon = record.icon;
    if (data.uFlags & NIF_MESSAGE)
        icon.uCallbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON)
        icon.hIcon = data.hIcon;
    if (data.uFlags & NIF_TIP)
        icon.sTip = FieldText(data.szTip, sizeof data.szTip);
    // The state counts only where the mask selects it; without NIS_HIDDEN in the mask the icon
    // stays as it was.
    if ((data.uFlags & NIF_STATE) && (data.dwStateMask & NIS_HIDDEN))
        record.hidden = (data.dwState & NIS_HIDDEN) != 0;
    // Reset on every call, so a later change of tip or picture does not show the old balloon
    // again. An empty info text shows none either.
    icon.bBalloon = false;
    if (data.uFlags & NIF_INFO) {
        icon.sInfo = FieldText(data.szInfo, sizeof data.szInfo);
        icon.sInfoTitle = FieldText(data.szInfoTitle, sizeof data.szInfoTitle);
        icon.dwInfoFlags = data.dwInfoFlags;
        icon.uTimeout = data.uTimeout;
        icon.bBalloon = !icon.sInfo.empty();
    }
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// Works in three steps: look up and merge under the lock, call the provider without it, then store
// the result under it again. The merged record is a copy, so the table holds the new fields only
// once the provider has shown or hidden the icon.
BOOL Notify(DWORD message, const NOTIFYICONDATAA& data) {
    const std::shared_ptr<IVxNotifyIconProvider> provider = g_provider.Get();
    if (!provider)
        return Fail(ERROR_NOT_SUPPORTED);
    const std::pair key{data.hWnd, data.uID};
    IconRecord record;
    bool wasShown = false;
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_icons.find(key);
        const bool exists = it != g_icons.end();
        // An add needs a free key, while a change or a delete needs an existing one; the key is
        // the window together with the icon id.
        if (message == NIM_ADD ? exists : !exists)
            return Fail(message == NIM_ADD ? ERROR_ALREADY_EXISTS : ERROR_NOT_FOUND);
        wasShown = exists && !it->second.hidden;
        if (message == NIM_DELETE) {
            g_icons.erase(it);
        } else {
            record = exists ? it->second : IconRecord{};
            record.icon.hWnd = data.hWnd;
            record.icon.uID = data.uID;
            Merge(record, data);
        }
    }
    if (message == NIM_DELETE || record.hidden) {
        // An icon that was already hidden is not in the tray, so the provider is not asked to
        // remove it.
        if (wasShown)
            provider->RemoveIcon(data.hWnd, data.uID);
        if (message == NIM_DELETE)
            return TRUE;
    } else if (!provider->ShowIcon(record.icon)) {
        // No tray: nothing is shown, so nothing is kept (a later add or the
        // tray's "TaskbarCreated" tries again).
        std::lock_guard lock(g_mutex);
        g_icons.erase(key);
        return Fail(ERROR_NOT_READY);
    }
    std::lock_guard lock(g_mutex);
    g_icons[key] = std::move(record);
    return TRUE;
}

} // namespace

} // namespace platform

using namespace platform;

BOOL Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) {
    // Messages above NIM_DELETE are refused, which leaves Notify with add, modify and delete only.
    if (!lpData || lpData->cbSize < sizeof(NOTIFYICONDATAA) || dwMessage > NIM_DELETE)
        return Fail(ERROR_INVALID_PARAMETER);
    return Notify(dwMessage, *lpData);
}

std::shared_ptr<IVxNotifyIconProvider> VxSetNotifyIconProvider(std::shared_ptr<IVxNotifyIconProvider> p) {
    return g_provider.Swap(std::move(p));
}

// Forgets the records without calling the provider. If they stayed, programs adding their icons
// again after VxNotifyTrayCreated would get ERROR_ALREADY_EXISTS.
void VxNotifyTrayLost() {
    std::lock_guard lock(g_mutex);
    g_icons.clear();
}

void VxNotifyTrayCreated() {
    // Windows register the same text to learn this message's number, and add their icons again
    // when it arrives.
    const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    for (const HWND hWnd : ProcessTopLevelWindows())
        PostMessageA(hWnd, taskbarCreated, 0, 0);
}
