// The GUI's prompt provider: the registered form of the prompt's dialog, run
// on the GUI thread for whichever thread asked.
#include "qt_providers.h"

#include <platform/qt/PromptForm.h>

#include <map>
#include <mutex>

namespace platform::qt {

namespace {

std::mutex g_formsMutex;
std::map<UINT, PromptFormFactory>& Forms() {
    static std::map<UINT, PromptFormFactory> forms;
    return forms;
}

// RunModal's result when the prompt's dialog has no form.
constexpr INT_PTR kNoForm = -1;

class PromptProvider : public IVxPromptProvider {
public:
    INT_PTR Prompt(VXPROMPT& prompt, HANDLE hCancel) override {
        // The form works on a copy: the asking thread may leave before the
        // GUI thread is done with it.
        auto work = std::make_shared<VXPROMPT>(prompt);
        const INT_PTR result = RunModal(
            [work](ModalCall& call) -> INT_PTR {
                std::unique_ptr<PromptForm> form = MakePromptForm(*work);
                if (!form)
                    return kNoForm;
                call.Track(form.get());
                if (form->exec() != QDialog::Accepted)
                    return IDCANCEL;
                form->Take(*work);
                return IDOK;
            },
            IDCANCEL, hCancel);
        if (result == kNoForm)
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        else if (result == IDOK)
            prompt = *work;
        return result;
    }
};

} // namespace

void RegisterPromptForm(UINT nDialogId, PromptFormFactory factory) {
    std::lock_guard lock(g_formsMutex);
    Forms()[nDialogId] = std::move(factory);
}

std::unique_ptr<PromptForm> MakePromptForm(const VXPROMPT& prompt) {
    PromptFormFactory factory;
    {
        std::lock_guard lock(g_formsMutex);
        const auto it = Forms().find(prompt.nDialogId);
        if (it == Forms().end())
            return nullptr;
        factory = it->second;
    }
    return factory(prompt);
}

std::shared_ptr<IVxPromptProvider> MakePromptProvider() {
    return std::make_shared<PromptProvider>();
}

} // namespace platform::qt
