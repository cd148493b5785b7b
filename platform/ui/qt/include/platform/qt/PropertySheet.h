#pragma once

// The property sheet and its pages, as the settings and the About window
// use them: pages in tabs, built when first shown; OK, Cancel and Apply;
// Apply enabled while a page is modified; OK and Apply apply every page
// built so far, and a page that refuses keeps the sheet open on it.

#include <platform/qt/GuiApplication.h>
#include <platform/ui.h>

#include <QDialog>
#include <QString>

#include <memory>

class QPushButton;
class QTabWidget;

namespace platform::qt {

class PropertySheet;
class SheetState;

inline constexpr int ID_APPLY_NOW = 0x3021;

class VXQTAPI PropertyPage : public QWidget {
public:
    explicit PropertyPage(QString title, QWidget* parent = nullptr);

    // Builds the page's controls; runs once, when the page is first shown.
    virtual void OnInitDialog() {}
    // OK or Apply on a built page: writes its settings; false keeps the
    // sheet open on this page.
    virtual bool OnApply() { return true; }
    // Cancel on a built page.
    virtual void OnCancel() {}

    // Marks the page changed or not (the sheet enables Apply).
    void SetModified(bool modified = true);
    const QString& Title() const { return m_title; }

private:
    friend class PropertySheet;
    QString m_title;
    PropertySheet* m_sheet = nullptr;
    size_t m_index = 0;
};

class VXQTAPI PropertySheet : public QDialog {
public:
    explicit PropertySheet(const QString& caption, QWidget* parent = nullptr);
    ~PropertySheet() override;

    // Adds a page; the sheet owns it.
    void AddPage(PropertyPage* page);
    PropertyPage* Page(size_t index) const;
    void SetActivePage(size_t index);
    size_t ActivePage() const;

    // The buttons by id: IDOK, IDCANCEL, ID_APPLY_NOW.
    QPushButton* Button(int id) const;
    // Hides the tab bar (a sheet of one page shown as a window).
    void SetTabsVisible(bool visible);

    // Runs the sheet modally: IDOK or IDCANCEL.
    int DoModal();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    friend class PropertyPage;
    void PageModified(size_t index, bool modified);
    // Applies the built pages; true when one refused (and is shown).
    bool ApplyNow();
    void UpdateApply();

    std::unique_ptr<SheetState> m_state;
    QTabWidget* m_tabs;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_apply;
};

} // namespace platform::qt
