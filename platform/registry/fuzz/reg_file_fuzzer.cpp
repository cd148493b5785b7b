// The REGEDIT4 import on any text, in hives of a private state root, and the
// promise it makes: a refused text changes nothing, and an accepted one
// exports, imports again and exports to the same text.
//
// The first byte chooses the text: odd, the rest of the input as it is;
// even, a file built from the input's lines, each opened by what its first
// byte picks (a key line, a value line of some type, a comment, ...), so
// that short runs reach keys and values without finding the syntax first.

#include "fuzz/private_state_root.h"

#include <platform/reg_file.h>
#include <platform/registry.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "reg_file_fuzzer: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// Both hives (HKEY_CLASSES_ROOT lies in the machine hive) as one text.
std::string ExportAll() {
    std::string text = std::string(platform::kRegFileHeader) + "\n\n";
    for (const char* root : {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"})
        if (const DWORD result = platform::FormatRegKey(root, true, text); result != ERROR_SUCCESS)
            Fail("an imported hive does not export", root + (": error " + std::to_string(result)));
    return text;
}

// What a built line starts and ends with around the rest of its input line.
const struct {
    std::string_view open;
    std::string_view close;
} kLineKinds[] = {
    {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\", "]"},
    {"[HKEY_CURRENT_USER\\Software\\", "]"},
    {"[HKEY_CLASSES_ROOT\\", "]"},
    {"[-HKEY_LOCAL_MACHINE\\SOFTWARE\\", "]"},
    {"[HKLM", "]"},
    {"\"", "\"=\"x\""},
    {"\"v\"=\"", "\""},
    {"@=hex:", ""},
    {"\"v\"=hex(7):", ""},
    {"\"v\"=dword:", ""},
    {"\"", "\"=-"},
    {"  ", ""},
    {";", ""},
    {"", ""},
};

std::string Build(std::string_view input, bool crlf) {
    std::string text = std::string(platform::kRegFileHeader) + (crlf ? "\r\n" : "\n");
    while (!input.empty()) {
        const size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.empty())
            continue;
        const auto& kind = kLineKinds[static_cast<unsigned char>(line[0]) % std::size(kLineKinds)];
        line.remove_prefix(1);
        text.append(kind.open).append(line).append(kind.close).append(crlf ? "\r\n" : "\n");
    }
    return text;
}

void Clear() {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        if (RegDeleteTreeA(root, nullptr) != ERROR_SUCCESS)
            Fail("cannot empty a hive", "");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzing::UsePrivateStateRoot("vxregfuzz"); // every accepted text is written to the hives
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string empty = ExportAll();
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string text = data[0] & 1 ? std::string(input) : Build(input, data[0] & 2);
    platform::RegFileError error;
    if (!platform::ImportRegFile(text, error)) {
        if (error.message.empty())
            Fail("a refusal without a reason", text);
        if (ExportAll() != empty)
            Fail("a refused text changed the hives", error.message);
        return 0;
    }
    const std::string exported = ExportAll();
    Clear();
    if (!platform::ImportRegFile(exported, error))
        Fail("an export does not import",
             "line " + std::to_string(error.line) + ": " + error.message + "\n" + exported);
    if (const std::string again = ExportAll(); again != exported)
        Fail("an export imports to something else", exported + "\n---\n" + again);
    Clear();
    return 0;
}
