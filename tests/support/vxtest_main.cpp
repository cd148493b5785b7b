// Test entry point: every test process gets its own state root, so tests never
// see each other's registry hives, runtime directory or caches. Child
// processes that a test starts inherit the root through the environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);

    std::string tmpl = (std::filesystem::temp_directory_path() / "vxtest.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
        perror("mkdtemp");
        return 2;
    }
    setenv("VX_STATE_ROOT", tmpl.c_str(), 1);

    const int rc = RUN_ALL_TESTS();

    if (!std::getenv("VX_KEEP_STATE_ROOT")) {
        std::error_code ec;
        std::filesystem::remove_all(tmpl, ec);
    }
    return rc;
}
