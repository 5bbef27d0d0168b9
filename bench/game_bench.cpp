// What a player feels of the game's own work: one frame of a live match (logic and physics), and a whole
// simulated level, as simulated seconds per wall-clock second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/shot/Kick.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"
#include "platform/store/Store.h"

using namespace tb;

namespace {

bool g_short = false;

struct Host {
    GameHost host;
    explicit Host(int level) {
        GameOptions o;
        o.scene = "KickScene";
        o.inMemoryStore = true;
        o.width = 1080;
        o.height = 1920;
        o.prefs = {{"CurrentLevel", level}, {"settingDone0001", 11111}};
        std::string error;
        if (!host.Start(o, error)) std::abort();
    }
};

// Plays one turn the way a player would: a swipe at a random point of the goal mouth once the turn is live.
struct Bot {
    int pending = 0;  // frames of the swipe still to send
    Vector2 end{0.f};
    int shots = 0;
    void Frame() {
        Kick* k = Kick::share;
        if (!k) return;
        if (pending == 0 && k->_isShooting && !k->_isShoot && k->_enableTouch && Camera::main()) {
            Vector3 aim(Random::Range(-3.4f, 3.4f), Random::Range(0.2f, 2.3f), 0);
            Vector3 s = Camera::main()->WorldToScreenPoint(aim);
            end = Vector2(std::round(s.x), std::round(s.y));
            Input::PointerDownEvent(Vector2(end.x, end.y - 260));
            pending = 2;
        } else if (pending == 2) {
            Input::PointerMoveEvent(end);
            pending = 1;
            shots++;
        } else if (pending == 1) {
            Input::PointerUpEvent(end);
            pending = 0;
        }
    }
};

void BM_MatchFrame(benchmark::State& state) {
    Host h(1);
    const float dt = 1.f / 60.f;
    for (int i = 0; i < 200; ++i) h.host.Frame(dt);  // past the count-down
    Bot bot;
    for (auto _ : state) {
        bot.Frame();
        h.host.Frame(dt);
    }
    state.counters["shots"] = bot.shots;
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);

// Whole levels of play until at least 30 shots have been taken; the figure is simulated seconds per second.
void BM_WholeLevel(benchmark::State& state) {
    const int wantShots = g_short ? 3 : 30;
    double simulated = 0, wall = 0;
    for (auto _ : state) {
        Random::InitState(7);
        int shots = 0;
        auto t0 = std::chrono::steady_clock::now();
        double sim = 0;
        while (shots < wantShots) {
            Host h(1);
            Bot bot;
            const float dt = 1.f / 60.f;
            h.host.Frame(dt);
            auto* lm = Engine::Current().FindObjectOfType<LevelManager>();
            for (int f = 0; f < 60 * 600; ++f) {
                bot.Frame();
                h.host.Frame(dt);
                if ((lm && lm->levelEnded()) || bot.shots + shots >= wantShots) break;
            }
            shots += bot.shots;
            sim += Time::unscaledTime;
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        simulated += sim;
        PlayerPrefs::Store().OpenInMemory();
    }
    state.counters["sim_s_per_wall_s"] = simulated / wall;
    state.counters["sim_seconds"] = benchmark::Counter(simulated, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeLevel)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // --short: CI proves the benchmarks run, with tiny workloads.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--short") == 0)
            g_short = true;
        else
            args.push_back(argv[i]);
    }
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
