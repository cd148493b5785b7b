#pragma once

// The windows vxshot can render, by name: each builds its widget in the
// thread's language, filled with sample values, ready to be shown.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct Shot {
    std::string name;
    std::string description;
    std::function<std::unique_ptr<QWidget>()> build;
};

// The named shots, in the order they are listed and rendered by default.
const std::vector<Shot>& NamedShots();

// "menu:<module file>:<menu id>": the menu resource of a module, or null
// with why in error.
std::unique_ptr<QWidget> MenuShot(const std::string& spec, std::string& error);
