#pragma once

// One window of this process. The handle, class and owner thread never
// change; the rest is read and written from any thread under the window's
// own lock.

#include "windows/message_queue.h"
#include "windows/window_class.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class Window {
public:
    Window(HWND hwnd, std::shared_ptr<WindowClass> windowClass, std::shared_ptr<MessageQueue> queue,
           const CREATESTRUCTA& create);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND Handle() const { return m_hwnd; }
    const WindowClass& Class() const { return *m_class; }
    DWORD ThreadId() const { return m_threadId; }
    // Null once the owner thread has ended.
    std::shared_ptr<MessageQueue> Queue() const { return m_queue.lock(); }
    HWND Parent() const { return m_parent; }
    bool IsMessageOnly() const { return m_parent == HWND_MESSAGE; }
    bool IsTopLevel() const;

    WNDPROC Proc() const;
    std::string Caption() const;
    void SetCaption(std::string caption);

    // GetWindowLongPtrA / SetWindowLongPtrA; nullopt when the index is bad.
    std::optional<LONG_PTR> GetLong(int index) const;
    std::optional<LONG_PTR> SetLong(int index, LONG_PTR value);

    // Destruction starts once; later calls answer false.
    bool BeginDestroy();
    bool IsDestroying() const;

private:
    const HWND m_hwnd;
    const std::shared_ptr<WindowClass> m_class;
    const std::weak_ptr<MessageQueue> m_queue;
    const DWORD m_threadId;
    const HWND m_parent;

    mutable std::mutex m_mutex;
    WNDPROC m_proc;
    std::string m_caption;
    LONG_PTR m_style;
    LONG_PTR m_exStyle;
    LONG_PTR m_id;
    LONG_PTR m_userData = 0;
    HINSTANCE m_instance;
    std::vector<BYTE> m_extra;
    bool m_destroying = false;
};

} // namespace platform
