// Message boxes and the file dialog of a Qt program, asked by worker threads:
// shown on the GUI thread with the box's buttons in the thread's language,
// each named by its answer, and answered back to the worker.
#include "platform/ui/qt/tests/qt_test_support.h"
#include "tests/support/vxtest.h"

#include <platform/kernel.h>
#include <platform/qt/Resources.h>
#include <platform/ui.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace {

using namespace platform::qt;

// Runs call on a worker thread; the GUI thread spins until it is done.
template <typename T> T OnWorker(const std::function<T()>& call) {
    // T must be default constructible. The worker writes the result before it sets done, and it is
    // read only after join, so the two threads never touch it at once.
    T result{};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = call();
        done = true;
    });
    // Spinning keeps this thread's event loop running, which the worker's call needs to show its
    // dialog here.
    EXPECT_TRUE(qttest::SpinUntil([&] { return done.load(); }));
    worker.join();
    return result;
}

// Each case opens one box from a worker and checks its texts, its buttons and the default one,
// then presses a button or Escape and compares what MessageBoxA returned.
TEST(MessageBox, TheButtonsOfTheBoxAnswerTheWorker) {
    struct Case {
        UINT type;
        LANGID language;
        std::vector<std::pair<int, QString>> buttons;
        int defaultButton;
        int press; // 0: Escape
        int answer;
    } cases[] = {
        {MB_YESNO | MB_ICONQUESTION, VX_LANGID_ENGLISH, {{IDYES, "&Yes"}, {IDNO, "&No"}}, IDYES, IDNO, IDNO},
        {MB_OKCANCEL | MB_DEFBUTTON2,
         VX_LANGID_ENGLISH,
         {{IDOK, "OK"}, {IDCANCEL, "Cancel"}},
         IDCANCEL,
         0,
         IDCANCEL},
        {MB_YESNOCANCEL,
         VX_LANGID_JAPANESE,
         {{IDYES, "はい(&Y)"}, {IDNO, "いいえ(&N)"}, {IDCANCEL, "キャンセル"}},
         IDYES,
         IDYES,
         IDYES},
        {MB_OK | MB_ICONINFORMATION, VX_LANGID_JAPANESE, {{IDOK, "OK"}}, IDOK, 0, IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        SetThreadUILanguage(c.language); // the GUI thread draws the box
        // Set up before the worker starts, because this thread is then busy spinning and can only
        // act on the box from within this callback.
        qttest::OnModal answer([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), "Caption");
            EXPECT_EQ(box->text(), "Text of the box");
            // The count catches extra buttons, which the search by id below would not notice.
            EXPECT_EQ(box->buttons().size(), static_cast<qsizetype>(c.buttons.size()));
            for (const auto& [id, text] : c.buttons) {
                auto* button = FindControl<QPushButton>(box, id);
                ASSERT_NE(button, nullptr) << id;
                EXPECT_EQ(button->text(), text);
                // Compares two truths, so it fails both when the expected default is not the
                // default and when another button is.
                EXPECT_EQ(button == box->defaultButton(), id == c.defaultButton) << id;
            }
            // Escape answers IDCANCEL in the MB_OKCANCEL case, but IDOK in the MB_OK case, where
            // OK is the only button.
            if (c.press)
                QTest::mouseClick(FindControl<QPushButton>(box, c.press), Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        // The type is spelled out because it can't be deduced from a lambda passed as a
        // std::function.
        EXPECT_EQ(OnWorker<int>([&] { return MessageBoxA(nullptr, "Text of the box", "Caption", c.type); }),
                  c.answer);
    }
    // The language belongs to the thread and would otherwise carry over into later tests run on
    // it.
    SetThreadUILanguage(0);
}

TEST(MessageBox, TheFileDialogHandsTheChosenPathToTheWorker) {
    const std::string picture = vxtest::StateRoot() + "/picture.jpg";
    // The temporary stream closes at the end of this statement, so the file exists before the
    // dialog opens.
    std::ofstream(picture) << "jpeg";
    qttest::OnModal choose([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Each pair in the filter string becomes one Qt filter: "Pictures" with "*.jpg;*.jpeg"
        // turns into "Pictures (*.jpg *.jpeg)". The index counts from 1, so 2 selects the bitmaps.
        EXPECT_EQ(dialog->nameFilters(), QStringList({"Pictures (*.jpg *.jpeg)", "Bitmaps (*.bmp)"}));
        EXPECT_EQ(dialog->selectedNameFilter(), "Bitmaps (*.bmp)");
        EXPECT_EQ(dialog->windowTitle(), "Open");
        dialog->selectFile(Utf8(picture));
        static_cast<QDialog*>(dialog)->accept(); // public as a dialog's
    });
    // The worker fills this buffer through lpstrFile; it is read only after OnWorker has joined
    // the thread.
    char file[MAX_PATH] = "";
    const BOOL chosen = OnWorker<BOOL>([&] {
        OPENFILENAMEA ofn{};
        // The last written zero and the literal's own terminator together make the double zero
        // that ends the list.
        ofn.lpstrFilter = "Pictures\0*.jpg;*.jpeg\0Bitmaps\0*.bmp\0";
        ofn.nFilterIndex = 2;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        return GetOpenFileNameA(&ofn);
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(std::string(file), picture);
}

} // namespace
