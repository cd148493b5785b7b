// The Qt form of the credential prompt: its controls by resource id with the
// values the prompt opens with, its limits, the masked password, the check
// box, the texts of both languages with nothing clipped, the icon where the
// layout puts it, and the whole prompt asked by a worker and answered here.
#include "panel/auth/AuthDialogForm.h"
#include "panel/auth/AuthDialog.h"
#include "platform/ui/qt/tests/qt_test_support.h"

#include <platform/kernel.h>
#include <platform/qt/Resources.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace platform::qt;

VXPROMPT Prompt() {
    VXPROMPT prompt;
    prompt.nDialogId = IDD_AUTHDIALOG;
    prompt.sPrompt = "Please enter the user ID and password for Velorix Client.";
    prompt.sUser = "alice";
    prompt.sPassword = "s3cret";
    prompt.bSave = TRUE;
    return prompt;
}

class Language {
public:
    explicit Language(LANGID language) { SetThreadUILanguage(language); }
    ~Language() { SetThreadUILanguage(0); }
};

TEST(AuthDialogForm, OpensWithThePromptsValues) {
    CAuthDialogForm form(Prompt());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* user = FindControl<QLineEdit>(&form, IDC_AUTH_USER);
    auto* password = FindControl<QLineEdit>(&form, IDC_AUTH_PASSWORD);
    ASSERT_TRUE(user && password);
    EXPECT_EQ(user->text(), "alice");
    EXPECT_EQ(password->text(), "s3cret");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password) << "shown masked";
    EXPECT_TRUE(FindControl<QCheckBox>(&form, IDC_AUTH_SAVE)->isChecked());
    EXPECT_EQ(FindControl<QLabel>(&form, IDC_AUTH_PROMPT_LINE)->text(), Utf8(Prompt().sPrompt));
    EXPECT_EQ(QApplication::focusWidget(), user) << "the focus starts in the user ID";
    EXPECT_FALSE(form.windowIcon().isNull());
}

// A field refuses typing past its limit; the check box toggles.
TEST(AuthDialogForm, LimitsAndTheCheckBox) {
    VXPROMPT prompt = Prompt();
    prompt.sUser.clear();
    prompt.sPassword.clear();
    prompt.bSave = FALSE;
    CAuthDialogForm form(prompt);
    form.show();
    struct Case {
        int id;
        int typed;
        int kept;
    } cases[] = {{IDC_AUTH_USER, 300, AUTHDIALOG_USER_LIMIT},
                 {IDC_AUTH_PASSWORD, 16, AUTHDIALOG_PASSWORD_LIMIT}};
    for (const auto& c : cases) {
        auto* field = FindControl<QLineEdit>(&form, c.id);
        QTest::keyClicks(field, QString(c.typed, 'x'));
        EXPECT_EQ(field->text().size(), c.kept) << c.id;
    }
    auto* save = FindControl<QCheckBox>(&form, IDC_AUTH_SAVE);
    for (const bool expected : {true, false}) {
        QTest::mouseClick(save, Qt::LeftButton);
        EXPECT_EQ(save->isChecked(), expected);
    }
    VXPROMPT taken;
    form.Take(taken);
    EXPECT_EQ(taken.sPassword, std::string(AUTHDIALOG_PASSWORD_LIMIT, 'x'));
    EXPECT_EQ(taken.bSave, FALSE) << "toggled twice";
}

// Every text of both languages fits its control: a label's width (or, when
// it wraps, its height for that width) covers what its text needs.
TEST(AuthDialogForm, TextsOfBothLanguagesFit) {
    struct Case {
        LANGID language;
        QString caption;
        QString save;
        QString cancel;
    } cases[] = {
        {VX_LANGID_ENGLISH, "Accelerator Login", "&Keep my password on this computer", "Cancel"},
        {VX_LANGID_JAPANESE, "アクセラレータへのログイン", "このコンピューターにパスワードを保存する(&K)",
         "キャンセル"},
    };
    for (const auto& c : cases) {
        Language language(c.language);
        VXPROMPT prompt = Prompt();
        prompt.sPrompt = AuthPromptText("Velorix Client").str();
        CAuthDialogForm form(prompt);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(FindControl<QCheckBox>(&form, IDC_AUTH_SAVE)->text(), c.save);
        EXPECT_EQ(FindControl<QPushButton>(&form, IDCANCEL)->text(), c.cancel);
        for (QLabel* label : form.findChildren<QLabel*>()) {
            SCOPED_TRACE(Utf8(label->objectName() + " " + label->text()));
            EXPECT_FALSE(label->text().isEmpty() && label->pixmap().isNull())
                << "every label shows something";
            if (label->wordWrap())
                EXPECT_GE(label->height(), label->heightForWidth(label->width()));
            else
                EXPECT_GE(label->width(), label->sizeHint().width());
        }
        for (QAbstractButton* button : form.findChildren<QAbstractButton*>())
            EXPECT_GE(button->width(), button->sizeHint().width()) << Utf8(button->text());
    }
}

// The icon is drawn where the layout puts its control: the shield's blue at
// the control's centre, the dialog's background at its own top left.
TEST(AuthDialogForm, TheIconIsDrawnInItsPlace) {
    CAuthDialogForm form(Prompt());
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QImage image = form.grab().toImage();
    const QLabel* icon = FindControl<QLabel>(&form, IDC_AUTH_ICON);
    const QPoint centre = icon->mapTo(&form, QPoint(16, 16)) * image.devicePixelRatio();
    const QColor pixel = image.pixelColor(centre);
    EXPECT_GT(pixel.blue(), pixel.red() + 40) << "shield blue at the icon's centre";
    EXPECT_EQ(image.pixelColor(0, 0), form.palette().color(QPalette::Window));
}

// The whole prompt: asked by a worker through CAuthDialog, drawn here, typed
// into and confirmed, and the worker gets what was typed.
TEST(AuthDialogForm, AWorkersPromptIsAnsweredThroughTheForm) {
    qttest::OnModal answer([](QWidget* modal) {
        auto* password = FindControl<QLineEdit>(modal, IDC_AUTH_PASSWORD);
        ASSERT_NE(password, nullptr) << "dialog 1104's form";
        QTest::keyClicks(password, "typed");
        QTest::mouseClick(FindControl<QPushButton>(modal, IDOK), Qt::LeftButton);
    });
    CAuthDialog dialog;
    dialog.m_strUser = "alice";
    dialog.m_dwSave = 1;
    std::atomic<INT_PTR> result{0};
    std::thread worker([&] { result = dialog.DoModal(nullptr); });
    EXPECT_TRUE(qttest::SpinUntil([&] { return result != 0; }));
    worker.join();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_strUser, "alice");
    EXPECT_EQ(dialog.m_strPassword, "typed");
    EXPECT_EQ(dialog.m_dwSave, 1u);
}

} // namespace
