// Settings records against the benchmark's own hive: building one reads its
// key (what every connection of the client does), and a write pass stores
// changed values (what the panel does on Apply).
#include "runtime/HTTPSettings.h"

#include <benchmark/benchmark.h>

namespace {

// A key with every value of the record present, as after a setup.
void SeedHttpSettings() {
    CHTTPSettings settings;
    settings.SetDword(3, &settings.m_dwQF, &settings.m_bQFChanged);
    settings.SetDword(8080, &settings.m_dwClientPort, &settings.m_bClientPortChanged);
    settings.SetDword(5000, &settings.m_dwServerPort, &settings.m_bServerPortChanged);
    settings.SetString("accel.example.com", &settings.m_strServer, &settings.m_bServerChanged);
    settings.SetBool(TRUE, &settings.m_bEnabled, &settings.m_bEnabledChanged);
    settings.Exchange(TRUE, FALSE, FALSE);
}

void BM_SettingsRead(benchmark::State& state) {
    SeedHttpSettings();
    for (auto _ : state) {
        CHTTPSettings settings;
        if (settings.m_dwClientPort != 8080) {
            state.SkipWithError("the seeded value was not read");
            break;
        }
    }
}
BENCHMARK(BM_SettingsRead)->Unit(benchmark::kMicrosecond);

// Two values change per pass; the rest are present and left alone.
void BM_SettingsWrite(benchmark::State& state) {
    SeedHttpSettings();
    CHTTPSettings settings;
    DWORD port = 8080;
    for (auto _ : state) {
        ++port;
        settings.SetDword(port, &settings.m_dwClientPort, &settings.m_bClientPortChanged);
        settings.SetString(port % 2 ? "a.example.com" : "b.example.com", &settings.m_strServer,
                           &settings.m_bServerChanged);
        settings.Exchange(TRUE, FALSE, FALSE);
    }
}
BENCHMARK(BM_SettingsWrite)->Unit(benchmark::kMicrosecond);

} // namespace
