// The resource compiler refuses a folder that would give a module missing or
// mismatched resources, so the build stops instead of the program.
#include "tests/support/vxtest.h"
#include "tests/support/vxtest_child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

int Compile(const std::map<std::string, std::string>& files, std::string& error) {
    const fs::path folder = fs::path(vxtest::StateRoot()) / "rc";
    // Each case starts from an empty folder, so files of the case before cannot change the result.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // The temporary stream closes at the end of its statement, so each file is complete before the
    // compiler starts. Binary mode keeps the line ends as written.
    for (const auto& [name, text] : files)
        std::ofstream(folder / name, std::ios::binary) << text;
    vxtest::ChildProcess vxrc({vxtest::BinDir() + "/vxrc", folder.string(), (folder / "out.cpp").string(),
                               (folder / "out.d").string()});
    const int status = vxrc.Wait();
    error = vxrc.ErrorOutput();
    return status;
}

// Runs the real compiler on small folders, each with one mistake, except the first, which must
// compile. That one has both languages and a picture, and shows that the others fail for their
// mistake and not for the setup.
TEST(ResourceCompiler, RefusesFoldersThatWouldMisleadAModule) {
    const std::string en = "language en\nstring 1 \"One\"\n";
    // The same id as in en with another text, which is a valid translation.
    const std::string ja = "language ja\nstring 1 \"一\"\n";
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    struct Case {
        std::map<std::string, std::string> files;
        std::string error; // empty: compiles
    } cases[] = {
        {{{"en.rc", en}, {"ja.rc", ja}, {"pictures.rc", "icon 1 \"a.svg\"\n"}, {"a.svg", svg}}, ""},
        {{{"en.rc", en}}, "en.rc and ja.rc come together"},
        {{{"en.rc", en}, {"ja.rc", "language ja\nstring 2 \"二\"\n"}}, "string 1 is only in one language"},
        {{{"en.rc", en}, {"ja.rc", en}}, "needs the line \"language ja\""},
        {{{"en.rc", en + "icon 1 \"a.svg\"\n"}, {"ja.rc", ja}}, "pictures and data belong in pictures.rc"},
        {{{"pictures.rc", "string 1 \"a\"\n"}}, "holds pictures and data only"},
        {{{"pictures.rc", "icon 1 \"a.svg\"\n"}}, "cannot read"},
        {{{"pictures.rc", "icon 1 \"a.ico\"\n"}, {"a.ico", "not a picture"}}, "a picture must be PNG or SVG"},
        {{{"pictures.rc", "data 1 RGB_data \"a.jpg\"\n"}, {"a.jpg", ""}}, "empty"},
        {{{"en.rc", "language en\nstring 1 \"open\n"}, {"ja.rc", ja}},
         "line 2: a text without its closing quote"},
        {{}, "no resources"},
    };
    for (const auto& c : cases) {
        // Names the case by its expected error; the one that compiles has an empty trace.
        SCOPED_TRACE(c.error);
        std::string error;
        const int status = Compile(c.files, error);
        if (c.error.empty()) {
            EXPECT_EQ(status, 0) << error;
        } else {
            // A refusal must end with status 1 exactly, not just with any failure.
            EXPECT_EQ(status, 1);
            // Only a part of the message is compared, since the compiler may put more around it,
            // such as a file name.
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

} // namespace
