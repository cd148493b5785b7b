// The cost of one trace point of the debug trace: with its area off (what
// every link packet pays in normal use) and on, writing its line to a file.
#include <platform/trace.h>

#include "tests/support/vxtest.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_TracePoint(benchmark::State& state) {
    const bool bOn = state.range(0) != 0;
    const std::string path = vxtest::StateRoot() + "/bench.trace";
    VxTraceSetup(bOn ? "link" : "socket", path.c_str());
    DWORD dwIndex = 0;
    for (auto _ : state)
        VX_TRACE(VxTraceLink, "out ch=%u type=%s size=%u", ++dwIndex, "DATA", 1080u);
    VxTraceSetup(nullptr, nullptr);
    benchmark::DoNotOptimize(dwIndex);
}
BENCHMARK(BM_TracePoint)->ArgName("on")->Arg(0)->Arg(1);

} // namespace
