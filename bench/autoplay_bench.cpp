// The bot's whole run, scaled down: every keeper level, every game level and every computer level of the
// duel, played as the bot plays them. The figure is simulated seconds per wall-clock second, so that tuning
// the keeper, the levels or the bot never makes the simulation slower unnoticed.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app/runner/Autoplay.h"
#include "platform/core/Log.h"

namespace {

void BM_BotWholeRun(benchmark::State& state) {
    tb::Debug::SetEcho(false, false);
    tb::AutoplayOptions o;
    o.seed = 3;
    o.shotsPerLevel = 10;
    o.runsPerLevel = 2;
    o.duelShots = 6;
    double simulated = 0, wall = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tb::RunAutoplay(o));
        simulated += tb::AutoplaySimulatedSeconds();
        benchmark::DoNotOptimize(tb::RunLevels(o));
        simulated += tb::AutoplaySimulatedSeconds();
        benchmark::DoNotOptimize(tb::RunDuel(o));
        simulated += tb::AutoplaySimulatedSeconds();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["sim_s_per_wall_s"] = simulated / wall;
    state.counters["sim_seconds"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BotWholeRun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
