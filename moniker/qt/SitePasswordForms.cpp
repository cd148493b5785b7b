/*
 * Builds the two dialogs that ask for a site's user name and password, and copies what was typed
 * back into the prompt. Each form's constructor drives a short-lived CFormLayout that adds rows
 * from top to bottom, so the order of its calls is the order on screen and AddButtons comes last.
 * The controls outlive that helper because the form is their parent, and Take finds them again by
 * resource id instead of through stored pointers. RegisterSitePasswordForms ties each form to its
 * dialog id.
 */
#include "moniker/qt/SitePasswordForms.h"

#include "moniker/PasswordPrompt.h"

#include <platform/qt/Resources.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

#include <mutex>

using namespace platform::qt;

namespace {

QLabel* Label(QWidget* parent, int id, const std::string& text) {
    auto* label = new QLabel(Utf8(text), parent);
    SetControlId(label, id);
    return label;
}

QLineEdit* Field(QWidget* parent, int id, const std::string& text, QLabel* label) {
    auto* field = new QLineEdit(Utf8(text), parent);
    SetControlId(field, id);
    // Qt also cuts text already in the field to this length, so a user name of 300 characters
    // opens as its first 255 and Take returns the shortened one.
    field->setMaxLength(SITEPASS_FIELD_LIMIT);
    label->setBuddy(field);
    return field;
}

// What both dialogs share: caption, the question icon, the prompt line, the
// site, the buttons; the rows of fields go between the site and the buttons.
class CFormLayout {
public:
    CFormLayout(PromptForm* form, UINT nDialogId, int nSiteId, const std::string& strSite)
        : m_form(form), m_texts(ResourceDialogTexts(AfxGetResourceHandle(), nDialogId)),
          m_layout(new QGridLayout(form)) {
        form->setWindowTitle(Utf8(m_texts.caption));
        auto* icon = new QLabel(form);
        icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
        icon->setAlignment(Qt::AlignTop);
        // The icon fills column 0 beside the prompt line and the next two rows, which is why rows
        // use columns 1 and 2.
        m_layout->addWidget(icon, 0, 0, 3, 1);
        m_layout->addWidget(Label(form, IDC_SITEPASS_PROMPT, m_texts.Text(IDC_SITEPASS_PROMPT)), 0, 1, 1, 2);
        AddRow(Label(form, IDC_SITEPASS_SITE_LABEL, m_texts.Text(IDC_SITEPASS_SITE_LABEL)),
               Label(form, nSiteId, strSite));
    }

    const platform::DialogTexts& Texts() const { return m_texts; }
    // Makes a new label on each call instead of finding an earlier one, so a second call for the
    // same id would leave two controls under it.
    QLabel* TextLabel(int id) const { return Label(m_form, id, m_texts.Text(id)); }

    // The user name and the masked password, with their labels; the user
    // field has the focus.
    void AddUserAndPassword(int nUserId, int nPasswordId, const VXPROMPT& prompt) {
        QLabel* userLabel = TextLabel(IDC_SITEPASS_USER_LABEL);
        QLineEdit* user = Field(m_form, nUserId, prompt.sUser, userLabel);
        AddRow(userLabel, user);
        QLabel* passwordLabel = TextLabel(IDC_SITEPASS_PASSWORD_LABEL);
        QLineEdit* password = Field(m_form, nPasswordId, prompt.sPassword, passwordLabel);
        password->setEchoMode(QLineEdit::Password);
        AddRow(passwordLabel, password);
        user->setFocus();
    }

    void AddRow(QWidget* label, QWidget* value) {
        m_layout->addWidget(label, m_nRow, 1);
        m_layout->addWidget(value, m_nRow++, 2);
    }
    QCheckBox* AddCheckBox(int id, BOOL bChecked) {
        auto* box = new QCheckBox(Utf8(m_texts.Text(id)), m_form);
        SetControlId(box, id);
        box->setChecked(bChecked != FALSE);
        // The box carries its own text, so it starts in the label column and takes the width of
        // both.
        m_layout->addWidget(box, m_nRow++, 1, 1, 2);
        return box;
    }
    void AddButtons() {
        auto* buttons = new QDialogButtonBox(m_form);
        QPushButton* ok = buttons->addButton(Utf8(m_texts.Text(IDOK)), QDialogButtonBox::AcceptRole);
        QPushButton* cancel = buttons->addButton(Utf8(m_texts.Text(IDCANCEL)), QDialogButtonBox::RejectRole);
        SetControlId(ok, IDOK);
        SetControlId(cancel, IDCANCEL);
        // Enter in one of the fields then confirms the dialog.
        ok->setDefault(true);
        QObject::connect(buttons, &QDialogButtonBox::accepted, m_form, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, m_form, &QDialog::reject);
        m_layout->addWidget(buttons, m_nRow++, 0, 1, 3);
        m_layout->setColumnMinimumWidth(2, 240);
        // Ties the dialog to the size its contents ask for, so longer texts in another language
        // widen it and the user cannot shrink it.
        m_layout->setSizeConstraint(QLayout::SetFixedSize);
    }

private:
    PromptForm* m_form;
    platform::DialogTexts m_texts;
    QGridLayout* m_layout;
    // The next free row; row 0 holds the prompt line. The Basic form fills site 1, realm 2, user
    // 3, password 4, box 5 and buttons 6.
    int m_nRow = 1;
};

// The id must belong to a line edit of the form, since the result is used without a check.
QString FieldText(const PromptForm* form, int id) {
    return FindControl<QLineEdit>(form, id)->text();
}

} // namespace

CNTLMPasswordForm::CNTLMPasswordForm(const VXPROMPT& prompt, QWidget* parent) : PromptForm(parent) {
    CFormLayout layout(this, IDD_NTLM_PASSWORD, IDC_NTLM_SITE, HostWithoutPort(prompt.sSite));
    layout.AddUserAndPassword(IDC_NTLM_USER, IDC_NTLM_PASSWORD, prompt);
    QLabel* domainLabel = layout.TextLabel(IDC_SITEPASS_DOMAIN_LABEL);
    layout.AddRow(domainLabel, Field(this, IDC_NTLM_DOMAIN, prompt.sDomain, domainLabel));
    // Opens unticked whatever prompt.bSave says, and Take leaves bSave as it came.
    layout.AddCheckBox(IDC_NTLM_SAVE, FALSE);
    layout.AddButtons();
}

void CNTLMPasswordForm::Take(VXPROMPT& prompt) const {
    prompt.sUser = Utf8(FieldText(this, IDC_NTLM_USER));
    prompt.sPassword = Utf8(FieldText(this, IDC_NTLM_PASSWORD));
    prompt.sDomain = Utf8(FieldText(this, IDC_NTLM_DOMAIN));
}

CBasicPasswordForm::CBasicPasswordForm(const VXPROMPT& prompt, QWidget* parent) : PromptForm(parent) {
    CFormLayout layout(this, IDD_BASIC_PASSWORD, IDC_BASIC_SITE, HostWithoutPort(prompt.sSite));
    layout.AddRow(layout.TextLabel(IDC_SITEPASS_REALM_LABEL), Label(this, IDC_BASIC_REALM, prompt.sRealm));
    layout.AddUserAndPassword(IDC_BASIC_USER, IDC_BASIC_PASSWORD, prompt);
    layout.AddCheckBox(IDC_BASIC_SAVE, prompt.bSave);
    layout.AddButtons();
}

void CBasicPasswordForm::Take(VXPROMPT& prompt) const {
    prompt.sUser = Utf8(FieldText(this, IDC_BASIC_USER));
    prompt.sPassword = Utf8(FieldText(this, IDC_BASIC_PASSWORD));
    prompt.bSave = FindControl<QCheckBox>(this, IDC_BASIC_SAVE)->isChecked() ? TRUE : FALSE;
}

void RegisterSitePasswordForms() {
    // Repeated calls, also from several threads, register the forms once.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterPromptForm(IDD_NTLM_PASSWORD, [](const VXPROMPT& prompt) {
            // Made without a parent, so the returned pointer is what owns the form.
            return std::make_unique<CNTLMPasswordForm>(prompt);
        });
        RegisterPromptForm(IDD_BASIC_PASSWORD, [](const VXPROMPT& prompt) {
            return std::make_unique<CBasicPasswordForm>(prompt);
        });
    });
}
