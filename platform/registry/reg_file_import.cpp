// ImportRegFile: applies REGEDIT4 text as one transaction over every hive it
// touches.

#include "registry/reg_file_reader.h"
#include "registry/root_keys.h"

#include <platform/reg_file.h>

#include <functional>
#include <span>

namespace platform {
namespace {

// Runs fn inside a write transaction of each hive, in a fixed order.
DWORD InTransactions(std::span<Hive* const> hives, const std::function<DWORD()>& fn) {
    // Each level takes the first hive and runs the rest inside its transaction, so with two hives
    // fn runs inside both. With none left, or none to begin with, fn runs directly.
    if (hives.empty())
        return fn();
    return hives.front()->Transact(true, [&] { return InTransactions(hives.subspan(1), fn); });
}

// current carries the open key from one operation to the next: OpenKey sets it and the value
// operations use it. ReadRegFile refuses a value line with no open key, so current.hive is set by
// then.
DWORD Apply(const RegFileOp& op, OpenedKey& current) {
    switch (op.kind) {
    case RegFileOp::Kind::OpenKey: {
        if (const DWORD result = ResolveKey(op.root, current); result != ERROR_SUCCESS)
            return result;
        bool created = false;
        // current.id goes in as the root's key and comes back as the key at the path. An existing
        // key is as good as a new one, so created is ignored.
        return current.hive->CreateKey(current.id, op.path, current.id, created);
    }
    case RegFileOp::Kind::DeleteKey: {
        // A base of its own leaves current alone.
        OpenedKey base;
        DWORD result = ResolveKey(op.root, base);
        if (result == ERROR_SUCCESS)
            result = base.hive->DeleteKey(base.id, op.path, true);
        // A key that is already gone counts as deleted, so the same text can be imported twice.
        return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
    }
    case RegFileOp::Kind::SetValue:
        return current.hive->SetValue(current.id, op.name, op.type, op.data.data(), op.data.size());
    case RegFileOp::Kind::DeleteValue: {
        const DWORD result = current.hive->DeleteValue(current.id, op.name);
        return result == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : result;
    }
    }
    return ERROR_INVALID_PARAMETER;
}

std::string Describe(DWORD error) {
    const std::string number = "error " + std::to_string(error);
    return error == ERROR_ACCESS_DENIED ? "access denied (" + number + "): the hive is read-only"
                                        : "cannot write the registry (" + number + ")";
}

} // namespace

bool ImportRegFile(std::string_view text, RegFileError& error) {
    std::vector<RegFileOp> ops;
    if (!ReadRegFile(text, ops, error))
        return false;

    // The hives the text touches, in a fixed order, with the first line
    // that touches each: a hive that may not be written fails there.
    std::vector<Hive*> hives;
    // Index 0 is the machine hive and 1 the user hive. Line numbers start at 1, so 0 means
    // untouched.
    int firstLine[2] = {0, 0};
    for (const auto& op : ops) {
        if (op.kind == RegFileOp::Kind::OpenKey || op.kind == RegFileOp::Kind::DeleteKey) {
            int& line = firstLine[op.root == HKEY_CURRENT_USER ? 1 : 0];
            line = line ? line : op.line;
        }
    }
    for (int i = 0; i < 2; ++i) {
        if (!firstLine[i])
            continue;
        Hive& hive = i == 0 ? Hive::Machine() : Hive::User();
        // Tested before any transaction starts, so a read-only hive stops the import with nothing
        // applied.
        if (!hive.Writable()) {
            error = {firstLine[i], Describe(ERROR_ACCESS_DENIED)};
            return false;
        }
        hives.push_back(&hive);
    }

    // Stays 0 when the error comes from a transaction itself and not from an operation.
    int failedLine = 0;
    const DWORD result = InTransactions(hives, [&]() -> DWORD {
        OpenedKey current;
        for (const auto& op : ops) {
            if (const DWORD result = Apply(op, current); result != ERROR_SUCCESS) {
                failedLine = op.line;
                return result;
            }
        }
        return ERROR_SUCCESS;
    });
    if (result == ERROR_SUCCESS)
        return true;
    error = {failedLine, Describe(result)};
    return false;
}

} // namespace platform
