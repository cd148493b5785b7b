// vxreg: the registry from the command line.
//
//   vxreg query KEY [-v NAME | -ve] [-s]   a key (with -s its subtree) as REGEDIT4
//                                          text, or one value's data as text
//   vxreg set KEY (-v NAME | -ve) [-t TYPE] -d DATA
//   vxreg delete KEY [-v NAME | -ve]       a value, or the key and all below it
//   vxreg export FILE [KEY...]             REGEDIT4 text of the keys (default: both
//                                          hives) to FILE, "-" for standard output
//   vxreg import FILE                      REGEDIT4 text from FILE or "-": all or
//                                          nothing, a bad line is named
//
// KEY starts with HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER or HKEY_CLASSES_ROOT
// (or HKLM, HKCU, HKCR). -ve names the default value. Exit status: 0 done,
// 1 failed, 2 bad usage. The state root is VX_STATE_ROOT's, as for every
// program of the platform.

#include "tools/vxreg/value_text.h"

#include <platform/reg_file.h>
#include <platform/registry.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char* kUsageText =
    "usage: vxreg query KEY [-v NAME | -ve] [-s]\n"
    "       vxreg set KEY (-v NAME | -ve) [-t TYPE] -d DATA\n"
    "       vxreg delete KEY [-v NAME | -ve]\n"
    "       vxreg export FILE [KEY...]\n"
    "       vxreg import FILE\n"
    "TYPE: REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ (items split by \\0), REG_DWORD,\n"
    "      REG_BINARY, REG_NONE (hex digits), or a number\n";

// An absent valueName makes query and delete act on the whole key, while an empty one picks its
// default value.
struct Options {
    std::string key;
    std::optional<std::string> valueName; // "" for the default value
    std::optional<std::string> type;
    std::optional<std::string> data;
    bool recursive = false;
};

int Usage(const std::string& problem) {
    std::cerr << "vxreg: " << problem << "\n" << kUsageText;
    return kUsage;
}

std::string Describe(LONG error) {
    const char* text = nullptr;
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        text = "not found";
        break;
    case ERROR_ACCESS_DENIED:
        text = "access denied";
        break;
    case ERROR_BAD_PATHNAME:
        text = "bad key name";
        break;
    case ERROR_INVALID_NAME:
        text = "a name holds a control character";
        break;
    case ERROR_INVALID_PARAMETER:
        // One error code covers both limits, so the text names both.
        text = "a key name is longer than 255 bytes or nests deeper than 512 levels";
        break;
    case ERROR_BUSY:
        text = "the hive stayed busy";
        break;
    default:
        text = "failed";
    }
    // The number follows the text, so an error that has no wording of its own can still be told
    // apart.
    return std::string(text) + " (error " + std::to_string(error) + ")";
}

int Fail(const std::string& what, LONG error) {
    std::cerr << "vxreg: " << what << ": " << Describe(error) << "\n";
    return kFailed;
}

// Opens KEY; the root itself is its predefined handle.
LONG OpenKey(const std::string& keyName, REGSAM access, bool create, HKEY& key) {
    HKEY root = nullptr;
    std::string subKey;
    // An unknown root fails before the registry is asked, and as a failure, not as bad usage:
    // HKEY_NOWHERE\x ends with status 1.
    if (!platform::SplitRootKey(keyName, root, subKey))
        return ERROR_BAD_PATHNAME;
    // Only Set asks for creation. Query and Delete must report a missing key and not leave an
    // empty one behind.
    if (create)
        return RegCreateKeyExA(root, subKey.c_str(), 0, nullptr, 0, access, nullptr, &key, nullptr);
    return RegOpenKeyExA(root, subKey.c_str(), 0, access, &key);
}

// Takes KEY first and then the options in any order; a repeated option replaces the earlier one.
// An option that lacks its argument falls through to the last branch and fails the whole parse.
// Whether set has the options it needs is left to Set.
std::optional<Options> ParseOptions(const std::vector<std::string>& args) {
    if (args.empty())
        return std::nullopt;
    Options options;
    options.key = args[0];
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The word after -v, -t or -d is taken as it stands, even when it looks like an option: -d
        // -ve gives the data "-ve".
        const bool hasNext = i + 1 < args.size();
        if (arg == "-ve")
            options.valueName = "";
        else if (arg == "-s")
            options.recursive = true;
        else if (arg == "-v" && hasNext)
            options.valueName = args[++i];
        else if (arg == "-t" && hasNext)
            options.type = args[++i];
        else if (arg == "-d" && hasNext)
            options.data = args[++i];
        else
            return std::nullopt;
    }
    return options;
}

// Without a value name the key is printed as REGEDIT4 text. With one, the value is read in two
// calls, size first and then data, and FormatData chooses the text by its type.
int Query(const Options& options) {
    if (!options.valueName) {
        std::string text;
        if (const DWORD result = platform::FormatRegKey(options.key, options.recursive, text))
            return Fail(options.key, static_cast<LONG>(result));
        std::cout << text;
        return 0;
    }
    HKEY key = nullptr;
    if (const LONG result = OpenKey(options.key, KEY_QUERY_VALUE, false, key))
        return Fail(options.key, result);
    DWORD type = 0, size = 0;
    std::vector<uint8_t> data;
    LONG result = RegQueryValueExA(key, options.valueName->c_str(), nullptr, &type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
        data.resize(size);
        result = RegQueryValueExA(key, options.valueName->c_str(), nullptr, &type, data.data(), &size);
        // The second call rewrites size, so the buffer is trimmed to what was read in case the
        // value shrank between the calls. If it grew, the call fails and the error is reported
        // below.
        data.resize(size);
    }
    // Closed before result is examined, so the failing path releases the handle too.
    RegCloseKey(key);
    if (result != ERROR_SUCCESS)
        return Fail(options.key + " value \"" + *options.valueName + "\"", result);
    std::cout << vxreg::FormatData(type, data) << "\n";
    return 0;
}

// Type and data are checked before the key is opened, because opening it here creates it: a
// refused command leaves no new key behind.
int Set(const Options& options) {
    if (!options.valueName || !options.data)
        return Usage("set needs -v NAME (or -ve) and -d DATA");
    const auto type = vxreg::ParseType(options.type.value_or("REG_SZ"));
    // Only a type given with -t can be unknown, since the default REG_SZ parses, so options.type
    // holds a value inside this branch.
    if (!type)
        return Usage("unknown type " + *options.type);
    const auto data = vxreg::ParseData(*type, *options.data);
    if (!data)
        return Usage("data \"" + *options.data + "\" does not fit type " + options.type.value_or("REG_SZ"));
    HKEY key = nullptr;
    if (const LONG result = OpenKey(options.key, KEY_SET_VALUE, true, key))
        return Fail(options.key, result);
    // The size includes the NUL that ParseData adds to text: "a b" is stored as four bytes.
    const LONG result = RegSetValueExA(key, options.valueName->c_str(), 0, *type, data->data(),
                                       static_cast<DWORD>(data->size()));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : Fail(options.key + " value \"" + *options.valueName + "\"", result);
}

// Without a value name the key goes together with everything below it. That branch splits the name
// itself, since SHDeleteKeyA wants a root and a subkey and not an open key.
int Delete(const Options& options) {
    if (!options.valueName) {
        HKEY root = nullptr;
        std::string subKey;
        if (!platform::SplitRootKey(options.key, root, subKey))
            return Fail(options.key, ERROR_BAD_PATHNAME);
        const LONG result = SHDeleteKeyA(root, subKey.c_str());
        return result == ERROR_SUCCESS ? 0 : Fail(options.key, result);
    }
    HKEY key = nullptr;
    if (const LONG result = OpenKey(options.key, KEY_SET_VALUE, false, key))
        return Fail(options.key, result);
    const LONG result = RegDeleteValueA(key, options.valueName->c_str());
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 0 : Fail(options.key + " value \"" + *options.valueName + "\"", result);
}

int Export(const std::string& file, std::vector<std::string> keys) {
    if (keys.empty())
        keys = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};
    // FormatRegKey appends, so the header stands once and the sections of all keys follow it. The
    // text is complete before the file is opened, so a key that cannot be read leaves an existing
    // file as it was.
    std::string text = std::string(platform::kRegFileHeader) + "\n\n";
    for (const auto& key : keys)
        if (const DWORD result = platform::FormatRegKey(key, true, text))
            return Fail(key, static_cast<LONG>(result));
    if (file == "-") {
        std::cout << text;
        // Flushed here so that a failed write shows in the exit status.
        return std::cout.flush() ? 0 : kFailed;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The flush is tested as well, since a full disk may show only when the buffered text is
    // written out.
    if (!(out << text) || !out.flush()) {
        std::cerr << "vxreg: cannot write " << file << ": " << std::strerror(errno) << "\n";
        return kFailed;
    }
    return 0;
}

int Import(const std::string& file) {
    std::ostringstream text;
    if (file == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            std::cerr << "vxreg: cannot read " << file << ": " << std::strerror(errno) << "\n";
            return kFailed;
        }
        text << in.rdbuf();
    }
    // Empty input leaves an empty text, and ImportRegFile decides what to make of it.
    platform::RegFileError error;
    if (platform::ImportRegFile(text.str(), error))
        return 0;
    std::cerr << "vxreg: " << file;
    if (error.line)
        std::cerr << ":" << error.line;
    std::cerr << ": " << error.message << "; nothing was imported\n";
    return kFailed;
}

} // namespace

int main(int argc, char** argv) {
    // Must come first: with argc 1, argv + 2 would lie beyond the end of the range that args is
    // built from.
    if (argc < 2)
        return Usage("no command");
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    // export and import take a file where the other commands take KEY, so they are handled before
    // ParseOptions.
    if (command == "export") {
        if (args.empty())
            return Usage("export needs FILE");
        return Export(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    }
    if (command == "import")
        return args.size() == 1 ? Import(args[0]) : Usage("import needs FILE");
    const auto options = ParseOptions(args);
    if (!options)
        return Usage("bad arguments for " + command);
    if (command == "query")
        return Query(*options);
    if (command == "set")
        return Set(*options);
    if (command == "delete")
        return Delete(*options);
    // Reached only once the options have parsed: an unknown command without a KEY is reported as
    // bad arguments instead.
    return Usage("unknown command " + command);
}
