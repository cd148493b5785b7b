/*
 * Keeps the state of one window and gives it out under the window's own mutex. Getters return
 * copies, so a caller keeps nothing that points into guarded data, and no window procedure is
 * called while the lock is held. GetLong and SetLong map the negative system indexes to fields and
 * the others to byte offsets in the extra memory that the class asked for. The object's lifetime
 * also drives the class's window count, which ClassTable::Unregister checks.
 */
#include "windows/window.h"

#include <algorithm>
#include <cstring>

namespace platform {

// Members are initialised in the order the class declares them, so m_class is already set when the
// procedure and the size of the extra bytes are read from it. The style passes through DWORD so
// that 0x80000000 is not sign-extended in the wider field.
Window::Window(HWND hwnd, std::shared_ptr<WindowClass> windowClass, std::shared_ptr<MessageQueue> queue,
               const CREATESTRUCTA& create)
    : m_hwnd(hwnd), m_class(std::move(windowClass)), m_queue(queue), m_threadId(queue->ThreadId()),
      m_parent(create.hwndParent), m_proc(m_class->info.lpfnWndProc),
      m_caption(create.lpszName ? create.lpszName : ""), m_style(static_cast<DWORD>(create.style)),
      m_exStyle(create.dwExStyle), m_id(reinterpret_cast<LONG_PTR>(create.hMenu)),
      m_instance(create.hInstance), m_extra(static_cast<size_t>(std::max(m_class->info.cbWndExtra, 0))) {
    ++m_class->windows;
}

Window::~Window() {
    --m_class->windows;
}

bool Window::IsTopLevel() const {
    std::lock_guard lock(m_mutex);
    return !IsMessageOnly() && !(m_style & WS_CHILD);
}

WNDPROC Window::Proc() const {
    std::lock_guard lock(m_mutex);
    return m_proc;
}

std::string Window::Caption() const {
    std::lock_guard lock(m_mutex);
    return m_caption;
}

void Window::SetCaption(std::string caption) {
    std::lock_guard lock(m_mutex);
    m_caption = std::move(caption);
}

std::optional<LONG_PTR> Window::GetLong(int index) const {
    std::lock_guard lock(m_mutex);
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(m_proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(m_instance);
    case GWLP_HWNDPARENT:
        return IsMessageOnly() ? 0 : reinterpret_cast<LONG_PTR>(m_parent);
    case GWLP_ID:
        return m_id;
    case GWL_STYLE:
        return m_style;
    case GWL_EXSTYLE:
        return m_exStyle;
    case GWLP_USERDATA:
        return m_userData;
    default:
        // The whole value must fit: with an eight-byte LONG_PTR and 16 extra bytes, index 8 passes
        // (8 + 8 = 16) and index 9 is refused.
        if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > m_extra.size())
            return std::nullopt;
        LONG_PTR value;
        std::memcpy(&value, m_extra.data() + index, sizeof value);
        return value;
    }
}

std::optional<LONG_PTR> Window::SetLong(int index, LONG_PTR value) {
    std::lock_guard lock(m_mutex);
    LONG_PTR* field = nullptr;
    switch (index) {
    case GWLP_WNDPROC: {
        const auto previous = reinterpret_cast<LONG_PTR>(m_proc);
        // A null procedure is refused and the old one stays in place.
        if (!value)
            return std::nullopt;
        m_proc = reinterpret_cast<WNDPROC>(value);
        return previous;
    }
    case GWLP_HINSTANCE: {
        const auto previous = reinterpret_cast<LONG_PTR>(m_instance);
        m_instance = reinterpret_cast<HINSTANCE>(value);
        return previous;
    }
    case GWLP_ID:
        field = &m_id;
        break;
    case GWL_STYLE:
        field = &m_style;
        break;
    case GWL_EXSTYLE:
        field = &m_exStyle;
        break;
    case GWLP_USERDATA:
        field = &m_userData;
        break;
    default:
        if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > m_extra.size())
            return std::nullopt;
        LONG_PTR previous;
        std::memcpy(&previous, m_extra.data() + index, sizeof previous);
        std::memcpy(m_extra.data() + index, &value, sizeof value);
        return previous;
    }
    return std::exchange(*field, value);
}

// The flag is tested and set under one lock, so exactly one caller gets true and runs the
// teardown.
bool Window::BeginDestroy() {
    std::lock_guard lock(m_mutex);
    return !std::exchange(m_destroying, true);
}

bool Window::IsDestroying() const {
    std::lock_guard lock(m_mutex);
    return m_destroying;
}

} // namespace platform
