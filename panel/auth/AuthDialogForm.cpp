/*
 * Builds the credential prompt from a VXPROMPT and hands the entered values back into one. The
 * constructor creates the widgets, tags the controls with their resource ids, fills them and lays
 * them out; Take later finds the inputs by those same ids, so the form keeps no pointers to them.
 * RegisterAuthDialogForm has to run before the prompt is shown, since it ties the dialog id to a
 * factory that makes a new form for each request.
 */
#include "panel/auth/AuthDialogForm.h"

#include "panel/auth/AuthDialog.h"

#include <platform/qt/Resources.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <mutex>

using namespace platform::qt;

namespace {

QLabel* Label(QWidget* parent, int id, const QString& text) {
    auto* label = new QLabel(text, parent);
    SetControlId(label, id);
    return label;
}

QLineEdit* Field(QWidget* parent, int id, const std::string& text, int limit) {
    auto* field = new QLineEdit(Utf8(text), parent);
    SetControlId(field, id);
    // setMaxLength also cuts text already in the field: a stored user ID of 300 characters would
    // show its first 255.
    field->setMaxLength(limit);
    return field;
}

} // namespace

CAuthDialogForm::CAuthDialogForm(const VXPROMPT& prompt, QWidget* parent) : PromptForm(parent) {
    const HINSTANCE module = AfxGetResourceHandle();
    const platform::DialogTexts texts = ResourceDialogTexts(module, IDD_AUTHDIALOG);
    const QIcon icon = ResourceIcon(module, IDI_PANEL);
    setWindowTitle(Utf8(texts.caption));
    setWindowIcon(icon);

    QLabel* iconLabel = Label(this, IDC_AUTH_ICON, QString());
    iconLabel->setPixmap(icon.pixmap(32, 32));
    iconLabel->setAlignment(Qt::AlignTop);
    QLabel* promptLine = Label(this, IDC_AUTH_PROMPT_LINE, Utf8(prompt.sPrompt));
    promptLine->setWordWrap(true);

    QLineEdit* user = Field(this, IDC_AUTH_USER, prompt.sUser, AUTHDIALOG_USER_LIMIT);
    QLineEdit* password = Field(this, IDC_AUTH_PASSWORD, prompt.sPassword, AUTHDIALOG_PASSWORD_LIMIT);
    password->setEchoMode(QLineEdit::Password);
    QLabel* userLabel = Label(this, IDC_AUTH_USER_LABEL, Utf8(texts.Text(IDC_AUTH_USER_LABEL)));
    // A mnemonic in the label's text moves the focus to the user field.
    userLabel->setBuddy(user);

    auto* save = new QCheckBox(Utf8(texts.Text(IDC_AUTH_SAVE)), this);
    SetControlId(save, IDC_AUTH_SAVE);
    save->setChecked(prompt.bSave != FALSE);

    QLabel* help = Label(this, IDC_AUTH_HELP, Utf8(texts.Text(IDC_AUTH_HELP)));
    help->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(Utf8(texts.Text(IDOK)), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(Utf8(texts.Text(IDCANCEL)), QDialogButtonBox::RejectRole);
    SetControlId(ok, IDOK);
    SetControlId(cancel, IDCANCEL);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The icon beside the prompt line; then the user ID, a dash and the
    // password on one row under their label; the check box; the help.
    auto* fields = new QHBoxLayout;
    // Spare width is shared 3 to 2 between user ID and password; the dash has no stretch of its
    // own.
    fields->addWidget(user, 3);
    fields->addWidget(Label(this, IDC_AUTH_DASH, Utf8(texts.Text(IDC_AUTH_DASH))));
    fields->addWidget(password, 2);
    auto* layout = new QGridLayout(this);
    layout->addWidget(iconLabel, 0, 0, 2, 1);
    layout->addWidget(promptLine, 0, 1);
    layout->addWidget(userLabel, 1, 1);
    layout->addLayout(fields, 2, 1);
    layout->addWidget(save, 3, 1);
    layout->addWidget(help, 4, 1);
    layout->addWidget(buttons, 5, 0, 1, 2);
    layout->setColumnMinimumWidth(1, 400);
    // The dialog stays at its size hint and can't be resized, so the minimum of 400 above is what
    // gives the wrapped texts their room.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    user->setFocus();
}

// Ids and widget types here must match those set in the constructor, as the results of FindControl
// are used directly.
void CAuthDialogForm::Take(VXPROMPT& prompt) const {
    prompt.sUser = Utf8(FindControl<QLineEdit>(this, IDC_AUTH_USER)->text());
    prompt.sPassword = Utf8(FindControl<QLineEdit>(this, IDC_AUTH_PASSWORD)->text());
    prompt.bSave = FindControl<QCheckBox>(this, IDC_AUTH_SAVE)->isChecked() ? TRUE : FALSE;
}

void RegisterAuthDialogForm() {
    static std::once_flag once;
    // CAuthDialog calls this before every prompt; the flag keeps it to one registration, also when
    // several threads prompt at once.
    std::call_once(once, [] {
        RegisterPromptForm(IDD_AUTHDIALOG,
                           [](const VXPROMPT& prompt) { return std::make_unique<CAuthDialogForm>(prompt); });
    });
}
