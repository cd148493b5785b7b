#pragma once

// The resource script: the text form in which a module's string tables,
// dialog texts, menus, icons, bitmaps and custom data are kept in resources/
// (UTF-8, one file per language and one for the pictures). The resource
// compiler checks each script at build time and embeds it; the platform
// parses it again when a module first loads a resource. The grammar is in
// platform/resources/README.md.

#include <platform/resources.h>
#include <platform/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// A picture or data file that a script names, relative to the script.
struct ResourceFile {
    std::string type; // "ICON", "BITMAP", or a custom type such as "RGB_data"
    UINT id = 0;
    std::string path;
};

struct ResourceScript {
    std::string language; // "en", "ja", or empty for a script without texts
    std::map<UINT, std::string> strings;
    std::map<UINT, DialogTexts> dialogs;
    std::map<UINT, std::vector<MenuItemData>> menus;
    std::vector<ResourceFile> files;
};

// The script, or nothing with error set to "line <n>: <what is wrong>".
VXAPI std::optional<ResourceScript> ParseResourceScript(std::string_view text, std::string& error);

// Where two languages' scripts differ in what they define (string, dialog
// and control ids, menu shapes and command ids), or nothing when they
// define the same things.
VXAPI std::optional<std::string> DifferenceInIds(const ResourceScript& a, const ResourceScript& b);

} // namespace platform
