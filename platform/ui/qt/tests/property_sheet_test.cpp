// The property sheet's widgets: a page's controls exist only once it is
// shown, Apply follows the modified state, OK applies the built pages and
// closes, a refusing page keeps the sheet open on it, Cancel answers IDCANCEL.
#include "platform/ui/qt/tests/qt_test_support.h"

#include <platform/qt/PropertySheet.h>
#include <platform/qt/Resources.h>

#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace platform::qt;

// Records what a sheet does to its pages: both pages append "init", "apply" or "cancel" plus their
// title to one string owned by Sheet, so a single comparison proves which hooks ran and in what
// order. The label with id 100 marks a page as built, since it is created in OnInitDialog. A test
// shows the sheet or activates a page first, then clicks a button by its id and reads the log.
class Page : public PropertyPage {
public:
    Page(const QString& title, std::string& log) : PropertyPage(title), m_log(log) {}
    void OnInitDialog() override {
        auto* label = new QLabel(Title(), this);
        SetControlId(label, 100);
        (new QVBoxLayout(this))->addWidget(label);
        m_log += "init " + Utf8(Title()) + "; ";
    }
    bool OnApply() override {
        m_log += "apply " + Utf8(Title()) + "; ";
        // False refuses the apply, after the attempt has already been logged.
        return !refuse;
    }
    void OnCancel() override { m_log += "cancel " + Utf8(Title()) + "; "; }
    bool refuse = false;

private:
    std::string& m_log;
};

struct Sheet {
    // Declared first: the pages bind a reference to it while they are constructed, and it is
    // destroyed after the sheet.
    std::string log;
    PropertySheet sheet{"Settings"};
    Page* first = new Page("First", log);
    Page* second = new Page("Second", log);
    Sheet() {
        sheet.AddPage(first);
        sheet.AddPage(second);
    }
    void Click(int id) { QTest::mouseClick(sheet.Button(id), Qt::LeftButton); }
};

TEST(PropertySheet, PagesAreBuiltWhenShownAndApplyFollowsChanges) {
    Sheet s;
    EXPECT_EQ(FindControl<QLabel>(s.first, 100), nullptr);
    s.sheet.show();
    EXPECT_NE(FindControl<QLabel>(s.first, 100), nullptr);
    EXPECT_EQ(FindControl<QLabel>(s.second, 100), nullptr) << "not shown yet";
    EXPECT_FALSE(s.sheet.Button(ID_APPLY_NOW)->isEnabled());

    s.first->SetModified();
    EXPECT_TRUE(s.sheet.Button(ID_APPLY_NOW)->isEnabled());
    s.Click(ID_APPLY_NOW);
    EXPECT_EQ(s.log, "init First; apply First; ") << "Apply runs on built pages only";
    EXPECT_FALSE(s.sheet.Button(ID_APPLY_NOW)->isEnabled());
    EXPECT_TRUE(s.sheet.isVisible());

    s.sheet.SetActivePage(1);
    EXPECT_NE(FindControl<QLabel>(s.second, 100), nullptr);
    // Drops the "init Second; " that activating page 1 has just logged.
    s.log.clear();
    s.Click(IDOK);
    EXPECT_EQ(s.log, "apply First; apply Second; ");
    EXPECT_FALSE(s.sheet.isVisible());
    EXPECT_EQ(s.sheet.result(), IDOK);
}

TEST(PropertySheet, ARefusingPageKeepsTheSheetOpenOnIt) {
    Sheet s;
    s.sheet.show();
    s.sheet.SetActivePage(1);
    // Leaves the second page built but not active, so that ending on page 1 below proves the sheet
    // switched to it.
    s.sheet.SetActivePage(0);
    s.second->refuse = true;
    s.second->SetModified();
    s.Click(IDOK);
    EXPECT_TRUE(s.sheet.isVisible());
    EXPECT_EQ(s.sheet.ActivePage(), 1u);
    EXPECT_TRUE(s.sheet.Button(ID_APPLY_NOW)->isEnabled()) << "still modified";
}

TEST(PropertySheet, CancelEndsWithIdCancel) {
    Sheet s;
    // Set up before DoModal, which blocks; the click comes from a timer inside its loop.
    qttest::OnModal cancel([&](QWidget*) { s.Click(IDCANCEL); });
    EXPECT_EQ(s.sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(s.log, "init First; cancel First; ");
}

TEST(PropertySheet, ButtonsAndTabsFollowTheLanguage) {
    for (const LANGID language : {VX_LANGID_ENGLISH, VX_LANGID_JAPANESE}) {
        SetThreadUILanguage(language);
        Sheet s;
        const bool english = language == VX_LANGID_ENGLISH;
        EXPECT_EQ(s.sheet.Button(IDCANCEL)->text(), english ? "Cancel" : "キャンセル");
        EXPECT_EQ(s.sheet.Button(ID_APPLY_NOW)->text(), english ? "&Apply" : "適用(&A)");
        s.sheet.SetTabsVisible(false);
        s.sheet.show();
        // Checked after show(), because a child of a hidden window reports itself invisible in any
        // case.
        EXPECT_FALSE(s.sheet.findChild<QTabWidget*>()->tabBar()->isVisible());
    }
    SetThreadUILanguage(0);
}

} // namespace
