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

// "pictures:<folder>": every icon and bitmap of a resource folder with its
// id, from the folder's picture module beside vxshot (lib/vxshot_<folder>_pictures.so).
std::unique_ptr<QWidget> PicturesShot(const std::string& spec, std::string& error);
