// A process that prompts through the prompt provider of its environment (the
// script of VX_PROMPT_SCRIPT, for the tests). Usage: prompt_test_helper
// <count>: asks count prompts of dialog 1104 one after another and prints,
// for each, its result and the user entered: "1 alice".
#include <platform/ui.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const int count = std::atoi(argv[1]);
    for (int i = 0; i < count; ++i) {
        VXPROMPT prompt;
        prompt.nDialogId = 1104;
        prompt.dwFields = VXPF_USER | VXPF_PASSWORD | VXPF_SAVE;
        const INT_PTR result = VxPromptForCredentials(&prompt);
        std::printf("%ld %s\n", static_cast<long>(result), prompt.sUser.c_str());
        std::fflush(stdout);
    }
    return 0;
}
