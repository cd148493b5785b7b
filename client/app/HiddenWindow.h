#pragma once

// A hidden top-level window of the program (never shown; other programs and
// the desktop's broadcasts reach it) whose messages go to its owner object.
// The class is registered with the first window of its name.

#include <platform/windows.h>

class CHiddenWindow {
public:
    CHiddenWindow() = default;
    // Destroys a window that still exists, without its owner: a derived
    // class whose own handler must see the end destroys the window first.
    virtual ~CHiddenWindow();
    CHiddenWindow(const CHiddenWindow&) = delete;
    CHiddenWindow& operator=(const CHiddenWindow&) = delete;

    // FALSE when the class or the window cannot be made (GetLastError).
    BOOL CreateHidden(LPCSTR pszClassName, LPCSTR pszCaption);
    HWND GetSafeHwnd() const { return m_hWnd; }

protected:
    // Every message of the window; DefWindowProcA for what it leaves.
    virtual LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) = 0;

    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
};
