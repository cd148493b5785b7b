#include "kernel/thread_end.h"

#include <mutex>
#include <vector>

namespace platform {
namespace {

struct Hooks {
    std::mutex mutex;
    std::vector<void (*)()> drops;
};

Hooks& AllHooks() {
    // Never destroyed: threads may end after static destruction began.
    static Hooks* const hooks = new Hooks;
    return *hooks;
}

} // namespace

ThreadEndHook::ThreadEndHook(void (*drop)()) {
    Hooks& hooks = AllHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.drops.push_back(drop);
}

void DropThreadState() {
    Hooks& hooks = AllHooks();
    // Hooks are registered while the library loads, never by a hook.
    std::lock_guard lock(hooks.mutex);
    for (auto drop : hooks.drops)
        drop();
}

} // namespace platform
