// FormatRegKey: keys and values as REGEDIT4 text that ImportRegFile reads
// back to the same bytes and types.

#include "registry/root_keys.h"

#include <platform/reg_file.h>

#include <cstdio>

namespace platform {
namespace {

// Hex lines are wrapped before this column, as the registry editor does.
constexpr size_t kWrapColumn = 76;

// Control characters cannot stand in a line of the file.
bool Printable(std::string_view text) {
    return FindControlCharacter(text) == std::string_view::npos;
}

std::string Quote(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// Text that reads back as the same REG_SZ bytes: one NUL, at the end.
bool IsPlainText(const std::vector<uint8_t>& data) {
    if (data.empty() || data.back() != 0)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size() - 1);
    return text.find('\0') == std::string_view::npos && Printable(text);
}

std::string FormatData(const RegValue& value, size_t column) {
    char buffer[32];
    if (value.type == REG_SZ && IsPlainText(value.data))
        return Quote(
            std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size() - 1));
    if (value.type == REG_DWORD && value.data.size() == 4) {
        const DWORD dword =
            value.data[0] | value.data[1] << 8 | value.data[2] << 16 | DWORD(value.data[3]) << 24;
        std::snprintf(buffer, sizeof(buffer), "dword:%08x", dword);
        return buffer;
    }
    if (value.type == REG_BINARY)
        std::snprintf(buffer, sizeof(buffer), "hex:");
    else
        std::snprintf(buffer, sizeof(buffer), "hex(%x):", value.type);
    std::string text = buffer;
    column += text.size();
    for (size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof(buffer), "%02x", value.data[i]);
        text += buffer;
        column += 2;
        if (i + 1 == value.data.size())
            break;
        text += ',';
        if (++column >= kWrapColumn) {
            text += "\\\n  ";
            column = 2;
        }
    }
    return text;
}

// One key's section: its line and its values.
DWORD FormatSection(Hive& hive, KeyId key, const std::string& name, std::vector<RegValue>& values,
                    std::string& text) {
    if (!Printable(name))
        return ERROR_INVALID_NAME;
    if (const DWORD result = hive.Values(key, values); result != ERROR_SUCCESS)
        return result;
    text += "[" + name + "]\n";
    for (const auto& value : values) {
        if (!Printable(value.name))
            return ERROR_INVALID_NAME;
        const std::string head = (value.name.empty() ? "@" : Quote(value.name)) + "=";
        text += head + FormatData(value, head.size()) + "\n";
    }
    text += "\n";
    return ERROR_SUCCESS;
}

// The key's section and with recursive those below it, depth first, walked
// with a stack of its own so that deep trees need no deep call stack.
DWORD FormatTree(Hive& hive, KeyId top, const std::string& topName, bool recursive, std::string& text) {
    struct Pending {
        KeyId id;
        std::string name;
    };
    std::vector<Pending> pending = {{top, topName}};
    std::vector<RegValue> values;
    std::vector<Hive::SubKey> subKeys;
    while (!pending.empty()) {
        const Pending key = std::move(pending.back());
        pending.pop_back();
        if (const DWORD result = FormatSection(hive, key.id, key.name, values, text); result != ERROR_SUCCESS)
            return result;
        if (!recursive)
            continue;
        if (const DWORD result = hive.SubKeys(key.id, subKeys); result != ERROR_SUCCESS)
            return result;
        // Reversed, so that the first subkey is taken next.
        for (auto it = subKeys.rbegin(); it != subKeys.rend(); ++it)
            pending.push_back({it->id, key.name + "\\" + it->name});
    }
    return ERROR_SUCCESS;
}

} // namespace

DWORD FormatRegKey(std::string_view keyName, bool recursive, std::string& text) {
    HKEY root = nullptr;
    std::string subKey;
    KeyPath path;
    if (!SplitRootKey(keyName, root, subKey))
        return ERROR_BAD_PATHNAME;
    if (const DWORD result = SplitKeyPath(subKey.c_str(), path); result != ERROR_SUCCESS)
        return result;
    OpenedKey base;
    if (const DWORD result = ResolveKey(root, base); result != ERROR_SUCCESS)
        return result;
    std::string name = RootKeyName(root);
    for (const auto& part : path)
        name += "\\" + part;
    std::string sections;
    // One read transaction: a consistent picture while others write.
    const DWORD result = base.hive->Transact(false, [&]() -> DWORD {
        KeyId key = 0;
        if (const DWORD opened = base.hive->OpenKey(base.id, path, key); opened != ERROR_SUCCESS)
            return opened;
        return FormatTree(*base.hive, key, name, recursive, sections);
    });
    if (result == ERROR_SUCCESS)
        text += sections;
    return result;
}

} // namespace platform
