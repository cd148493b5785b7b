// The Qt forms of the site-password dialogs: their controls by resource id
// with the values the prompt opens with, the limits, the masked password,
// the texts of both languages with nothing clipped, and a Basic prompt asked
// by a connection thread and answered through the form.
#include "moniker/qt/SitePasswordForms.h"
#include "moniker/PasswordPrompt.h"
#include "platform/ui/qt/tests/qt_test_support.h"

#include <platform/qt/Resources.h>
#include <platform/resources.h>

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

// Serves both dialogs. The site has a port so that its removal shows, and bSave is set so that the
// NTLM box staying unticked shows too.
VXPROMPT Prompt(UINT nDialogId) {
    VXPROMPT prompt;
    prompt.nDialogId = nDialogId;
    prompt.sSite = "www.example.test:8080";
    prompt.sRealm = "members";
    prompt.sUser = "alice";
    prompt.sPassword = "s3cret";
    prompt.sDomain = "VXDOM";
    prompt.bSave = TRUE;
    return prompt;
}

// Sets the thread's UI language for a scope. The destructor sets 0 and not the language that was
// there before, so an inner scope would not bring back the outer one.
class Language {
public:
    explicit Language(LANGID language) { SetThreadUILanguage(language); }
    ~Language() { SetThreadUILanguage(0); }
};

// Tries a line edit first and then a label, so the id must name one of these two.
QString Text(const QWidget* form, int id) {
    if (auto* field = FindControl<QLineEdit>(form, id))
        return field->text();
    return FindControl<QLabel>(form, id)->text();
}

TEST(SitePasswordForms, OpenWithThePromptsValuesAndTheSiteWithoutItsPort) {
    CBasicPasswordForm basic(Prompt(IDD_BASIC_PASSWORD));
    basic.show();
    // A widget gets the focus only once its window is up, so the focus check further down depends
    // on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&basic));
    EXPECT_EQ(Text(&basic, IDC_BASIC_SITE), "www.example.test");
    EXPECT_EQ(Text(&basic, IDC_BASIC_REALM), "members");
    EXPECT_EQ(Text(&basic, IDC_BASIC_USER), "alice");
    EXPECT_EQ(FindControl<QLineEdit>(&basic, IDC_BASIC_PASSWORD)->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(FindControl<QCheckBox>(&basic, IDC_BASIC_SAVE)->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), FindControl<QLineEdit>(&basic, IDC_BASIC_USER));

    CNTLMPasswordForm ntlm(Prompt(IDD_NTLM_PASSWORD));
    ntlm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ntlm));
    EXPECT_EQ(Text(&ntlm, IDC_NTLM_SITE), "www.example.test");
    EXPECT_EQ(Text(&ntlm, IDC_NTLM_DOMAIN), "VXDOM");
    EXPECT_EQ(FindControl<QLineEdit>(&ntlm, IDC_NTLM_PASSWORD)->echoMode(), QLineEdit::Password);
    // The prompt came with bSave TRUE, so this shows that the NTLM form does not take it over.
    EXPECT_FALSE(FindControl<QCheckBox>(&ntlm, IDC_NTLM_SAVE)->isChecked());
}

TEST(SitePasswordForms, FieldsTakeAtMost255CharactersAndTheBoxToggles) {
    VXPROMPT prompt = Prompt(IDD_NTLM_PASSWORD);
    prompt.sUser.clear();
    CNTLMPasswordForm form(prompt);
    form.show();
    for (int id : {IDC_NTLM_USER, IDC_NTLM_PASSWORD, IDC_NTLM_DOMAIN}) {
        auto* field = FindControl<QLineEdit>(&form, id);
        field->clear();
        // Of the 300 keys the field keeps 255 and drops the last 45.
        QTest::keyClicks(field, QString(300, 'x'));
        EXPECT_EQ(field->text().size(), SITEPASS_FIELD_LIMIT) << id;
    }
    VXPROMPT taken;
    form.Take(taken);
    // Each "x" is one byte in UTF-8, so the byte length of the taken text equals the character
    // limit.
    EXPECT_EQ(taken.sDomain, std::string(SITEPASS_FIELD_LIMIT, 'x'));

    CBasicPasswordForm basic(Prompt(IDD_BASIC_PASSWORD));
    basic.show();
    // The box opened ticked from the prompt, so one click clears it.
    QTest::mouseClick(FindControl<QCheckBox>(&basic, IDC_BASIC_SAVE), Qt::LeftButton);
    basic.Take(taken);
    EXPECT_EQ(taken.bSave, FALSE);
}

TEST(SitePasswordForms, TextsOfBothLanguagesFit) {
    struct Case {
        LANGID language;
        QString caption;
        QString cancel;
    } cases[] = {
        {VX_LANGID_ENGLISH, "Enter Network Password", "Cancel"},
        {VX_LANGID_JAPANESE, "ネットワーク パスワードの入力", "キャンセル"},
    };
    for (const auto& c : cases) {
        // Has to come before the forms, because their texts are read while they are constructed.
        Language language(c.language);
        CNTLMPasswordForm ntlm(Prompt(IDD_NTLM_PASSWORD));
        CBasicPasswordForm basic(Prompt(IDD_BASIC_PASSWORD));
        // The casts give both pointers one type, which the braced list needs for the loop.
        for (PromptForm* form : {static_cast<PromptForm*>(&ntlm), static_cast<PromptForm*>(&basic)}) {
            form->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
            EXPECT_EQ(form->windowTitle(), c.caption);
            EXPECT_EQ(FindControl<QPushButton>(form, IDCANCEL)->text(), c.cancel);
            for (QLabel* label : form->findChildren<QLabel*>()) {
                SCOPED_TRACE(Utf8(label->text()));
                // The icon label has a picture and no text, so either one counts as showing
                // something.
                EXPECT_FALSE(label->text().isEmpty() && label->pixmap().isNull())
                    << "every label shows something";
                // A label narrower than its size hint would have its text clipped.
                EXPECT_GE(label->width(), label->sizeHint().width());
            }
            // The base class takes in the check box as well as the two push buttons.
            for (QAbstractButton* button : form->findChildren<QAbstractButton*>())
                EXPECT_GE(button->width(), button->sizeHint().width()) << Utf8(button->text());
        }
    }
}

// A connection thread asks through the prompt provider; the GUI draws the
// form, the user types and confirms, and the thread gets what was typed.
TEST(SitePasswordForms, AConnectionThreadsPromptIsAnsweredThroughTheForm) {
    // Must run before the thread asks, or dialog 103 would have no form to open.
    RegisterSitePasswordForms();
    qttest::OnModal user([](QWidget* modal) {
        auto* password = FindControl<QLineEdit>(modal, IDC_BASIC_PASSWORD);
        ASSERT_NE(password, nullptr) << "dialog 103's form";
        // The field opens with "saved", which the typed keys would otherwise join. The user name
        // is left alone, so the answer shows one kept value and one typed value.
        password->clear();
        QTest::keyClicks(password, "typed");
        QTest::mouseClick(FindControl<QPushButton>(modal, IDOK), Qt::LeftButton);
    });
    SPasswordAnswer answer;
    answer.strUser = "bob";
    answer.strPassword = "saved";
    // E_PENDING stands for "not answered yet". The value is atomic because the connection thread
    // writes it while this thread polls it.
    std::atomic<HRESULT> result{E_PENDING};
    std::thread connection([&] { result = AskBasicPassword("www.example.test:8080", "members", answer); });
    // This thread has to keep handling events until the answer is there: the form runs on it, so
    // joining first would leave both threads waiting for each other.
    EXPECT_TRUE(qttest::SpinUntil([&] { return result != E_PENDING; }));
    connection.join();
    // After the join the thread is done with answer, so the fields can be read without a lock.
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(answer.strUser, "bob");
    EXPECT_EQ(answer.strPassword, "typed");
    EXPECT_TRUE(answer.bSave) << "ticked, since saved values were handed in";
}

} // namespace
