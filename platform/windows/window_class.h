#pragma once

// The process's registered window classes. Names are compared without case;
// the module instance is recorded but not part of a class's identity.

#include <platform/windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct WindowClass {
    std::string name;
    std::string menuName;
    WNDCLASSEXA info{}; // lpszClassName and lpszMenuName point into the strings above
    ATOM atom = 0;
    std::atomic<int> windows{0};
};

class ClassTable {
public:
    static ClassTable& Instance();

    // Fails with ERROR_CLASS_ALREADY_EXISTS when the name is taken.
    std::shared_ptr<WindowClass> Register(const WNDCLASSEXA& info, ATOM atom);
    // A name or a MAKEINTATOM atom; null when no such class exists.
    std::shared_ptr<WindowClass> Find(LPCSTR nameOrAtom) const;
    // Fails with ERROR_CLASS_DOES_NOT_EXIST or ERROR_CLASS_HAS_WINDOWS.
    bool Unregister(LPCSTR nameOrAtom);

private:
    std::shared_ptr<WindowClass> FindLocked(LPCSTR nameOrAtom) const;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<WindowClass>> m_classes;
};

} // namespace platform
