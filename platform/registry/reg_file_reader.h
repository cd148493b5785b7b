#pragma once

// Reads REGEDIT4 text (see platform/reg_file.h) into the operations it asks
// for, checking all of it before anything is applied.

#include "registry/key_path.h"

#include <platform/reg_file.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RegFileOp {
    enum class Kind { OpenKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = Kind::OpenKey;
    int line = 0;
    // OpenKey and DeleteKey: the key. The value operations apply to the key
    // of the OpenKey before them.
    HKEY root = nullptr;
    KeyPath path;
    std::string name;
    DWORD type = 0;
    std::vector<uint8_t> data;
};

// False with the line and the reason at the first line that is not valid.
bool ReadRegFile(std::string_view text, std::vector<RegFileOp>& ops, RegFileError& error);

} // namespace platform
