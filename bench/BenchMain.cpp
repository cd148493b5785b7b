// The benchmark process runs in a fresh state root of its own, as a test
// does, with the plug-in modules registered there before any benchmark runs.
#include "tests/support/vxtest_modules.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    std::string root = (std::filesystem::temp_directory_path() / "vxbench.XXXXXX").string();
    if (!mkdtemp(root.data())) {
        perror("mkdtemp");
        return 2;
    }
    setenv("VX_STATE_ROOT", root.c_str(), 1);

    int rc = 0;
    for (const char* module :
         {"VxDeflateEngine.so", "VxImageEngine.so", "VxHttpProcessor.so", "VxPanel.so"}) {
        if (vxtest::RegisterModule(module) != 0) {
            std::fprintf(stderr, "vxbench: cannot register %s\n", module);
            rc = 2;
        }
    }
    if (rc == 0)
        benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return rc;
}
