/*
 * Tracks which pages are built and modified, and leaves out the apply and cancel callbacks of
 * pages that were never built.
 */
#include "sheet_state.h"

#include <algorithm>

namespace platform::qt {

size_t SheetState::Add(PageCalls page) {
    m_pages.push_back({std::move(page)});
    return m_pages.size() - 1;
}

void SheetState::Show(size_t index) {
    Page& page = m_pages.at(index);
    m_active = index;
    if (page.built)
        return;
    // Set before the callback runs, so a Show made from within build does not build the page
    // twice.
    page.built = true;
    if (page.calls.build)
        page.calls.build();
}

void SheetState::SetModified(size_t index, bool modified) {
    m_pages.at(index).modified = modified;
}

bool SheetState::ApplyEnabled() const {
    return std::any_of(m_pages.begin(), m_pages.end(), [](const Page& page) { return page.modified; });
}

std::optional<size_t> SheetState::Apply() {
    for (size_t i = 0; i < m_pages.size(); ++i) {
        Page& page = m_pages[i];
        if (!page.built)
            continue;
        // A page without an apply callback counts as applied. Pages before the refusing one stay
        // applied.
        if (page.calls.apply && !page.calls.apply()) {
            Show(i);
            return i;
        }
        page.modified = false;
    }
    return std::nullopt;
}

void SheetState::Cancel() {
    for (Page& page : m_pages)
        if (page.built && page.calls.cancel)
            page.calls.cancel();
}

} // namespace platform::qt
