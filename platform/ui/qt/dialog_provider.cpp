// The GUI's message boxes and file dialog, run on the GUI thread for
// whichever thread asked. Buttons carry their answer as their name (IDOK is
// "1"), so tests find and press them.
#include "qt_providers.h"
#include "ui/dialog_answers.h"

#include <platform/qt/MessageBox.h>
#include <platform/qt/Resources.h>
#include <platform/ui.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace platform::qt {

namespace {

// String ids looked up in the resource module: the file dialog's title and its filter when the
// request gives none.
constexpr UINT IDS_OPEN = 9;
constexpr UINT IDS_ALL_FILES = 10;

// The icon is a value within the masked bits, not separate flags, hence the switch on the masked
// type.
QMessageBox::Icon IconOf(UINT uType) {
    switch (uType & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// "Pictures" and "*.jpg;*.jpeg" as Qt writes a filter: "Pictures (*.jpg *.jpeg)".
QString QtFilter(const std::pair<std::string, std::string>& filter) {
    QString patterns = Utf8(filter.second);
    patterns.replace(';', ' ');
    return Utf8(filter.first) + " (" + patterns + ")";
}

} // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(const VXMESSAGEBOX& box) {
    const HINSTANCE module = AfxGetResourceHandle();
    auto dialog = std::make_unique<QMessageBox>(IconOf(box.uType), Utf8(box.sCaption), Utf8(box.sText));
    // A type for which BoxButtons gives no set still gets an OK button, so the box can be
    // answered.
    const std::vector<int> buttons = BoxButtons(box.uType).value_or(std::vector<int>{IDOK});
    for (const int id : buttons) {
        QPushButton* button =
            dialog->addButton(ResourceString(module, static_cast<UINT>(id)), QMessageBox::AcceptRole);
        // MessageBox below reads the answer back from this name, so it has to be the plain decimal
        // id.
        SetControlId(button, id);
        if (id == DefaultButton(box.uType, buttons))
            dialog->setDefaultButton(button);
        // Makes the Escape key click the button whose id VxEscapeAnswer gives, the same answer a
        // cancelled box returns.
        if (id == VxEscapeAnswer(box.uType))
            dialog->setEscapeButton(button);
    }
    if (box.uType & (MB_TOPMOST | MB_SYSTEMMODAL))
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    return dialog;
}

namespace {

class DialogProvider : public IVxDialogProvider {
public:
    int MessageBox(const VXMESSAGEBOX& box, HANDLE hCancel) override {
        // The box is captured by value: after a cancel RunModal returns at once, while this lambda
        // may still be running on the GUI thread.
        return static_cast<int>(RunModal(
            [box](ModalCall& call) -> INT_PTR {
                const std::unique_ptr<QMessageBox> dialog = MakeMessageBox(box);
                // Must come before exec, which blocks; a cancel closes only the dialog that was
                // tracked.
                call.Track(dialog.get());
                // The result of exec is not used; the clicked button's name is the answer, so "6"
                // returns 6 (IDYES).
                dialog->exec();
                // Escape clicks the escape button; a cancel clicks none.
                return dialog->clickedButton() ? dialog->clickedButton()->objectName().toInt()
                                               : VxEscapeAnswer(box.uType);
            },
            VxEscapeAnswer(box.uType), hCancel));
    }

    BOOL ChooseFile(VXFILEDIALOG& request, HANDLE hCancel) override {
        // The lambda shares this copy instead of touching request, which belongs to the caller and
        // may be gone if a cancel lets ChooseFile return first.
        auto work = std::make_shared<VXFILEDIALOG>(request);
        // Looked up on the asking thread and passed by value to the GUI thread.
        const HINSTANCE module = AfxGetResourceHandle();
        const INT_PTR chosen = RunModal(
            [work, module](ModalCall& call) -> INT_PTR {
                QFileDialog dialog(
                    nullptr, work->sTitle.empty() ? ResourceString(module, IDS_OPEN) : Utf8(work->sTitle),
                    Utf8(work->sInitialDir));
                // Keeps to Qt's own widget dialog, which runs in this process and can be tracked
                // and rejected like the others.
                dialog.setOption(QFileDialog::DontUseNativeDialog);
                dialog.setFileMode(QFileDialog::ExistingFile);
                dialog.setAcceptMode(QFileDialog::AcceptOpen);
                QStringList filters;
                for (const auto& filter : work->filters)
                    filters << QtFilter(filter);
                if (filters.isEmpty())
                    filters << ResourceString(module, IDS_ALL_FILES) + " (*)";
                dialog.setNameFilters(filters);
                // nFilter counts from 0; an index beyond the list selects nothing and leaves Qt's
                // own choice.
                if (work->nFilter < static_cast<size_t>(filters.size()))
                    dialog.selectNameFilter(filters[static_cast<qsizetype>(work->nFilter)]);
                // Strips leading stars and dots, so "*.jpg" and ".jpg" both become "jpg".
                if (!work->sDefExt.empty())
                    dialog.setDefaultSuffix(Utf8(work->sDefExt).remove(QRegularExpression("^[*.]+")));
                if (!work->sFile.empty())
                    dialog.selectFile(Utf8(work->sFile));
                call.Track(&dialog);
                // A rejected dialog, whether by the user or by a cancel, ends here and leaves
                // work->sFile as it was.
                if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                    return FALSE;
                work->sFile = Utf8(dialog.selectedFiles().front());
                return TRUE;
            },
            FALSE, hCancel);
        // work is read only after a choice, when the lambda has finished. After a cancel the GUI
        // thread may still be using it, and request stays unchanged.
        if (chosen)
            request.sFile = work->sFile;
        return chosen ? TRUE : FALSE;
    }
};

} // namespace

// Replaces whatever prompt and dialog providers were installed before; the prompt script is then
// no longer consulted, since an installed provider comes first.
void InstallProviders() {
    VxSetPromptProvider(MakePromptProvider());
    VxSetDialogProvider(std::make_shared<DialogProvider>());
    InstallMenuProvider();
    InstallTrayProvider();
}

} // namespace platform::qt
