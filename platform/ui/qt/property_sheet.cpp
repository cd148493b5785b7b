/*
 * Runs a tabbed dialog whose pages are built late and applied together. The widgets here draw and
 * forward events, while SheetState holds which pages are built and modified, so a click on OK,
 * Apply or Cancel goes through it to the pages' OnApply or OnCancel. Tabs and state entries share
 * one index, which holds because AddPage appends to both in the same order. Pages report changes
 * through SetModified, which decides whether Apply can be clicked.
 */
#include "sheet_state.h"

#include <platform/qt/PropertySheet.h>
#include <platform/qt/Resources.h>
#include <platform/ui.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace platform::qt {

namespace {

// Ids of the label texts, not of the buttons: those are named IDOK, IDCANCEL and ID_APPLY_NOW.
constexpr UINT IDS_OK = 1;
constexpr UINT IDS_CANCEL = 2;
constexpr UINT IDS_APPLY = 8;

} // namespace

PropertyPage::PropertyPage(QString title, QWidget* parent) : QWidget(parent), m_title(std::move(title)) {}

void PropertyPage::SetModified(bool modified) {
    if (m_sheet)
        m_sheet->PageModified(m_index, modified);
}

PropertySheet::PropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_state(std::make_unique<SheetState>()), m_tabs(new QTabWidget(this)) {
    setWindowTitle(caption);
    const HINSTANCE module = AfxGetResourceHandle();
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(ResourceString(module, IDS_OK), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(ResourceString(module, IDS_CANCEL), QDialogButtonBox::RejectRole);
    m_apply = buttons->addButton(ResourceString(module, IDS_APPLY), QDialogButtonBox::ApplyRole);
    SetControlId(m_ok, IDOK);
    SetControlId(m_cancel, IDCANCEL);
    SetControlId(m_apply, ID_APPLY_NOW);
    m_ok->setDefault(true);
    m_apply->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(buttons);

    // Adding the first tab already emits currentChanged; the isVisible test keeps that from
    // building a page before the sheet is shown.
    QObject::connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (index >= 0 && isVisible())
            m_state->Show(static_cast<size_t>(index));
    });
    // ApplyNow returns true when a page refused, and the sheet then stays open.
    QObject::connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!ApplyNow())
            done(IDOK);
    });
    QObject::connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(m_apply, &QPushButton::clicked, this, [this] { ApplyNow(); });
}

PropertySheet::~PropertySheet() = default;

void PropertySheet::AddPage(PropertyPage* page) {
    page->m_sheet = this;
    page->m_index = m_state->Add(
        {[page] { page->OnInitDialog(); }, [page] { return page->OnApply(); }, [page] { page->OnCancel(); }});
    m_tabs->addTab(page, page->Title());
}

PropertyPage* PropertySheet::Page(size_t index) const {
    return static_cast<PropertyPage*>(m_tabs->widget(static_cast<int>(index)));
}

void PropertySheet::SetActivePage(size_t index) {
    m_tabs->setCurrentIndex(static_cast<int>(index));
    // setCurrentIndex emits nothing when the tab is already current, so the state is told
    // directly; showing a built page again does not rebuild it.
    if (isVisible())
        m_state->Show(index);
}

size_t PropertySheet::ActivePage() const {
    // Without tabs currentIndex is -1, which becomes 0 here; callers must check the page count
    // before using it.
    return static_cast<size_t>(std::max(m_tabs->currentIndex(), 0));
}

QPushButton* PropertySheet::Button(int id) const {
    switch (id) {
    case IDOK:
        return m_ok;
    case IDCANCEL:
        return m_cancel;
    case ID_APPLY_NOW:
        return m_apply;
    default:
        return nullptr;
    }
}

void PropertySheet::SetTabsVisible(bool visible) {
    m_tabs->tabBar()->setVisible(visible);
}

int PropertySheet::DoModal() {
    return exec() == IDOK ? IDOK : IDCANCEL;
}

void PropertySheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_state->Count())
        m_state->Show(ActivePage());
}

// Escape and closing the window arrive here too, so the built pages get their OnCancel on those
// ways out as well.
void PropertySheet::reject() {
    m_state->Cancel();
    done(IDCANCEL);
}

void PropertySheet::PageModified(size_t index, bool modified) {
    m_state->SetModified(index, modified);
    UpdateApply();
}

// Returns true when a page refused. If pages 0 and 1 are modified and 1 refuses, 0 is no longer
// modified but 1 still is, so Apply stays enabled.
bool PropertySheet::ApplyNow() {
    const std::optional<size_t> refused = m_state->Apply();
    if (refused)
        m_tabs->setCurrentIndex(static_cast<int>(*refused));
    UpdateApply();
    return refused.has_value();
}

void PropertySheet::UpdateApply() {
    m_apply->setEnabled(m_state->ApplyEnabled());
}

} // namespace platform::qt
