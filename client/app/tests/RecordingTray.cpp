/*
 * Keeps, under one mutex, the icons a test's tray was given and how often one was removed, hands
 * out copies, and dispatches the calling thread's messages so that window and timer work goes on
 * while a test waits.
 */
#include "client/app/tests/RecordingTray.h"

#include "tests/support/vxtest_eventually.h"

#include <platform/resources.h>

#include <chrono>

namespace clienttest {

bool RecordingTray::ShowIcon(const VXNOTIFYICON& icon) {
    std::lock_guard lock(m_mutex);
    if (!m_present)
        return false;
    // A refused icon leaves no trace, so Shown holds accepted ones only.
    m_shown.push_back(icon);
    return true;
}

void RecordingTray::RemoveIcon(HWND, UINT) {
    std::lock_guard lock(m_mutex);
    ++m_removed;
}

void RecordingTray::SetPresent(bool present) {
    std::lock_guard lock(m_mutex);
    m_present = present;
}

std::vector<VXNOTIFYICON> RecordingTray::Shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
}

size_t RecordingTray::Removed() const {
    std::lock_guard lock(m_mutex);
    return m_removed;
}

VXNOTIFYICON RecordingTray::Last() const {
    std::lock_guard lock(m_mutex);
    return m_shown.empty() ? VXNOTIFYICON{} : m_shown.back();
}

bool PumpUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + vxtest::kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // With no handles this returns on a message or after 20 ms, so a condition that changes
        // without one is still looked at again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    return true;
}

HICON Icon(UINT id) {
    return LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
}

} // namespace clienttest
