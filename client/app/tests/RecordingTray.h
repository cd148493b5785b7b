#pragma once

// What the client program's tests share: a tray that records what it is
// shown (the notification icon provider of the platform), and pumping the
// test thread's messages until a condition holds.

#include <platform/shellapi.h>

#include <functional>
#include <mutex>
#include <vector>

namespace clienttest {

class RecordingTray : public IVxNotifyIconProvider {
public:
    bool ShowIcon(const VXNOTIFYICON& icon) override;
    void RemoveIcon(HWND hWnd, UINT uID) override;

    // Whether a tray is there: without one every icon is refused.
    void SetPresent(bool present);
    // Every icon shown so far, in order, and how often one was removed.
    std::vector<VXNOTIFYICON> Shown() const;
    size_t Removed() const;
    // The last icon shown; a default one when none was.
    VXNOTIFYICON Last() const;

private:
    mutable std::mutex m_mutex;
    bool m_present = true;
    std::vector<VXNOTIFYICON> m_shown;
    size_t m_removed = 0;
};

// Dispatches the calling thread's messages until condition holds; false
// when it did not within the tests' patience.
bool PumpUntil(const std::function<bool()>& condition);

// The icon handle of one of the program's icon resources.
HICON Icon(UINT id);

} // namespace clienttest
