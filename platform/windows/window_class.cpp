/*
 * Keeps the process's window classes in one list guarded by a mutex and finds them by name or
 * atom. Classes are shared objects: a window holds its own reference, so a class taken off the
 * list stays valid for whoever still has it.
 */
#include "windows/window_class.h"

#include "windows/atom_table.h"
#include "windows/text.h"

#include <algorithm>

namespace platform {

ClassTable& ClassTable::Instance() {
    // Never destroyed: threads that outlive static destruction may still use it.
    static auto* table = new ClassTable;
    return *table;
}

// The caller must hold m_mutex. Register and Unregister use this instead of Find because the mutex
// is not recursive. An atom is first turned into its name, so both forms end in the same search.
std::shared_ptr<WindowClass> ClassTable::FindLocked(LPCSTR nameOrAtom) const {
    std::string name;
    if (IsIntAtom(nameOrAtom)) {
        const auto atomName =
            AtomTable::Instance().Name(static_cast<ATOM>(reinterpret_cast<uintptr_t>(nameOrAtom)));
        if (!atomName)
            return nullptr;
        name = *atomName;
    } else {
        name = nameOrAtom;
    }
    const auto it = std::find_if(m_classes.begin(), m_classes.end(),
                                 [&](const auto& c) { return EqualsNoCase(c->name, name); });
    return it == m_classes.end() ? nullptr : *it;
}

std::shared_ptr<WindowClass> ClassTable::Find(LPCSTR nameOrAtom) const {
    std::lock_guard lock(m_mutex);
    return FindLocked(nameOrAtom);
}

std::shared_ptr<WindowClass> ClassTable::Register(const WNDCLASSEXA& info, ATOM atom) {
    std::lock_guard lock(m_mutex);
    if (FindLocked(info.lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return nullptr;
    }
    auto cls = std::make_shared<WindowClass>();
    cls->name = info.lpszClassName;
    cls->menuName = info.lpszMenuName && !IsIntAtom(info.lpszMenuName) ? info.lpszMenuName : "";
    cls->info = info;
    cls->info.cbSize = sizeof(WNDCLASSEXA);
    // The copied structure still points at the caller's strings, so it is redirected to the
    // class's own copies. A menu given as an integer stays as it is.
    cls->info.lpszClassName = cls->name.c_str();
    if (info.lpszMenuName && !IsIntAtom(info.lpszMenuName))
        cls->info.lpszMenuName = cls->menuName.c_str();
    cls->atom = atom;
    m_classes.push_back(cls);
    return cls;
}

bool ClassTable::Unregister(LPCSTR nameOrAtom) {
    std::lock_guard lock(m_mutex);
    const auto cls = FindLocked(nameOrAtom);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    // Counts living Window objects, so a reference still held after DestroyWindow keeps the class
    // in use.
    if (cls->windows.load() > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return false;
    }
    std::erase(m_classes, cls);
    return true;
}

} // namespace platform
