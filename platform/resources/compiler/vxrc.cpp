// The resource compiler: checks a module's resource folder (en.rc, ja.rc and
// pictures.rc, see platform/resources/README.md) and writes a C++ source that
// embeds the scripts and the files they name and registers them when the
// module loads. A make-style dependency file lists what it read, so the
// build runs it again when any of them changes.
//
//   vxrc <resource folder> <output .cpp> <output .d>
#include "resources/resource_script.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using platform::ResourceScript;

struct Blob {
    std::string type;
    unsigned id;
    std::string bytes;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "vxrc: %s\n", message.c_str());
    std::exit(1);
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        Fail("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ResourceScript Parse(const fs::path& path, const std::string& text) {
    std::string error;
    std::optional<ResourceScript> script = platform::ParseResourceScript(text, error);
    if (!script)
        Fail(path.string() + ": " + error);
    return std::move(*script);
}

bool IsPicture(const std::string& bytes) {
    static const std::string png = "\x89PNG\r\n\x1a\n";
    return bytes.compare(0, png.size(), png) == 0 || bytes.find("<svg") != std::string::npos;
}

void WriteSource(const fs::path& output, const std::vector<Blob>& blobs) {
    std::ostringstream out;
    out << "// Written by vxrc from the module's resource folder; do not edit.\n"
           "#include <platform/resources.h>\n\nnamespace {\n\n";
    for (size_t i = 0; i < blobs.size(); ++i) {
        out << "const unsigned char kBlob" << i << "[] = {";
        for (size_t j = 0; j < blobs[i].bytes.size(); ++j)
            out << (j % 24 ? "" : "\n    ")
                << static_cast<unsigned>(static_cast<unsigned char>(blobs[i].bytes[j])) << ',';
        out << "};\n";
    }
    out << "\nconst platform::ResourceBlob kBlobs[] = {\n";
    for (size_t i = 0; i < blobs.size(); ++i)
        out << "    {\"" << blobs[i].type << "\", " << blobs[i].id << ", kBlob" << i << ", sizeof kBlob" << i
            << "},\n";
    out << "};\n\nconst platform::ModuleResources kResources{kBlobs, " << blobs.size()
        << "};\n\n[[maybe_unused]] const bool kRegistered = "
           "platform::RegisterModuleResources(&kResources);\n\n"
           "} // namespace\n";
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file)
        Fail("cannot write " + output.string());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        Fail("usage: vxrc <resource folder> <output .cpp> <output .d>");
    const fs::path folder = argv[1];
    std::vector<fs::path> read;
    std::vector<Blob> blobs;

    std::optional<ResourceScript> languages[2];
    const char* names[2] = {"en", "ja"};
    const unsigned langIds[2] = {VX_LANGID_ENGLISH, VX_LANGID_JAPANESE};
    for (int i = 0; i < 2; ++i) {
        const fs::path path = folder / (std::string(names[i]) + ".rc");
        if (!fs::exists(path))
            continue;
        read.push_back(path);
        const std::string text = ReadAll(path);
        languages[i] = Parse(path, text);
        if (languages[i]->language != names[i])
            Fail(path.string() + ": needs the line \"language " + names[i] + "\"");
        if (!languages[i]->files.empty())
            Fail(path.string() + ": pictures and data belong in pictures.rc");
        blobs.push_back({"SCRIPT", langIds[i], text});
    }
    if (languages[0].has_value() != languages[1].has_value())
        Fail(folder.string() + ": en.rc and ja.rc come together");
    if (languages[0])
        if (auto difference = platform::DifferenceInIds(*languages[0], *languages[1]))
            Fail(folder.string() + ": " + *difference);

    const fs::path pictures = folder / "pictures.rc";
    if (fs::exists(pictures)) {
        read.push_back(pictures);
        const ResourceScript script = Parse(pictures, ReadAll(pictures));
        if (!script.language.empty() || !script.strings.empty() || !script.dialogs.empty() ||
            !script.menus.empty())
            Fail(pictures.string() + ": holds pictures and data only");
        for (const platform::ResourceFile& file : script.files) {
            const fs::path path = folder / file.path;
            read.push_back(path);
            std::string bytes = ReadAll(path);
            if (bytes.empty())
                Fail(path.string() + ": empty");
            if ((file.type == "ICON" || file.type == "BITMAP") && !IsPicture(bytes))
                Fail(path.string() + ": a picture must be PNG or SVG");
            blobs.push_back({file.type, file.id, std::move(bytes)});
        }
    }
    if (blobs.empty())
        Fail(folder.string() + ": no resources");

    WriteSource(argv[2], blobs);
    std::ofstream depfile(argv[3], std::ios::trunc);
    depfile << argv[2] << ":";
    for (const fs::path& path : read)
        depfile << " \\\n  " << fs::absolute(path).string();
    depfile << "\n";
    return depfile ? 0 : 1;
}
