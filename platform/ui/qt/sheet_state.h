#pragma once

// What a property sheet does with its pages, apart from drawing: a page is
// built when it is first shown; Apply is enabled while a page is modified;
// Apply and OK apply every page built so far (a page that refuses keeps the
// sheet open and is shown); Cancel cancels the built pages.

#include <platform/qt/GuiApplication.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace platform::qt {

class VXQTAPI SheetState {
public:
    struct PageCalls {
        std::function<void()> build;
        std::function<bool()> apply; // false: the page refuses (bad input)
        std::function<void()> cancel;
    };

    size_t Add(PageCalls page);
    size_t Count() const { return m_pages.size(); }

    // Shows the page: builds it the first time.
    void Show(size_t index);
    size_t Active() const { return m_active; }
    bool Built(size_t index) const { return m_pages.at(index).built; }

    void SetModified(size_t index, bool modified);
    bool Modified(size_t index) const { return m_pages.at(index).modified; }
    bool ApplyEnabled() const;

    // Applies the built pages in order; stops at a page that refuses, shows
    // it and returns its index. Applied pages are no longer modified.
    std::optional<size_t> Apply();
    void Cancel();

private:
    struct Page {
        PageCalls calls;
        bool built = false;
        bool modified = false;
    };
    std::vector<Page> m_pages;
    size_t m_active = 0;
};

} // namespace platform::qt
