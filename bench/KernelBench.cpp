// The platform mechanisms every relayed request leans on many times: one
// thread waking another through an event (the reactor, the link threads and
// the workers hand each packet on this way), a lock that many workers want at
// once (the login lock), and a thread per connection started and ended.
// cpu_us is the process's CPU time per item, all threads together; wall time
// is what the waiting side sees.
#include <platform/kernel.h>

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {

double ProcessCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct PingPong {
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    bool stop = false;
};

DWORD WINAPI Ponger(LPVOID parameter) {
    auto& game = *static_cast<PingPong*>(parameter);
    while (WaitForSingleObject(game.ping, INFINITE) == WAIT_OBJECT_0 && !game.stop)
        SetEvent(game.pong);
    return 0;
}

// A round trip: SetEvent wakes the other thread, which sets one back.
void BM_EventRoundTrip(benchmark::State& state) {
    PingPong game;
    HANDLE thread = CreateThread(nullptr, 0, Ponger, &game, 0, nullptr);
    const double cpuBefore = ProcessCpuMicroseconds();
    for (auto _ : state) {
        SetEvent(game.ping);
        WaitForSingleObject(game.pong, INFINITE);
    }
    const double cpu = ProcessCpuMicroseconds() - cpuBefore;
    state.counters["cpu_us"] = cpu / static_cast<double>(state.iterations());
    game.stop = true;
    SetEvent(game.ping);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(game.ping);
    CloseHandle(game.pong);
}
BENCHMARK(BM_EventRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct Contended {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    int rounds = 0;
    long held = 0; // guarded by the mutex
};

DWORD WINAPI TakeAndRelease(LPVOID parameter) {
    auto& contended = *static_cast<Contended*>(parameter);
    for (int i = 0; i < contended.rounds; ++i) {
        WaitForSingleObject(contended.mutex, INFINITE);
        ++contended.held;
        ReleaseMutex(contended.mutex);
    }
    return 0;
}

// threads workers take and release one unnamed mutex in turn; an item is one
// hold.
void BM_MutexContended(benchmark::State& state) {
    const auto threads = static_cast<int>(state.range(0));
    Contended contended;
    contended.rounds = 2000;
    const double cpuBefore = ProcessCpuMicroseconds();
    for (auto _ : state) {
        std::vector<HANDLE> workers;
        for (int i = 0; i < threads; ++i)
            workers.push_back(CreateThread(nullptr, 0, TakeAndRelease, &contended, 0, nullptr));
        WaitForMultipleObjects(static_cast<DWORD>(workers.size()), workers.data(), TRUE, INFINITE);
        for (HANDLE worker : workers)
            CloseHandle(worker);
    }
    const auto holds = static_cast<double>(state.iterations()) * threads * contended.rounds;
    state.counters["cpu_us"] = (ProcessCpuMicroseconds() - cpuBefore) / holds;
    state.SetItemsProcessed(static_cast<int64_t>(holds));
    CloseHandle(contended.mutex);
}
BENCHMARK(BM_MutexContended)->ArgName("threads")->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

DWORD WINAPI Nothing(LPVOID) {
    return 0;
}

// CreateThread, the routine's run and the wait for the thread's end.
void BM_ThreadStartAndEnd(benchmark::State& state) {
    const double cpuBefore = ProcessCpuMicroseconds();
    for (auto _ : state) {
        HANDLE thread = CreateThread(nullptr, 0, Nothing, nullptr, 0, nullptr);
        if (!thread) {
            state.SkipWithError("CreateThread failed");
            break;
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    state.counters["cpu_us"] =
        (ProcessCpuMicroseconds() - cpuBefore) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThreadStartAndEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
