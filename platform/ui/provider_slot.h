#pragma once

// The process's one installed provider of a kind (prompts, dialogs): set by
// the GUI or a test, taken by each question, which keeps it alive while it
// asks.

#include <memory>
#include <mutex>
#include <utility>

namespace platform {

template <typename Provider> class ProviderSlot {
public:
    std::shared_ptr<Provider> Get() {
        std::lock_guard lock(m_mutex);
        return m_provider;
    }
    // Installs provider (null removes it) and returns the one it replaces.
    std::shared_ptr<Provider> Swap(std::shared_ptr<Provider> provider) {
        std::lock_guard lock(m_mutex);
        std::swap(m_provider, provider);
        return provider;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<Provider> m_provider;
};

} // namespace platform
