// What a player feels on this machine: at 1080x1920, the time of a rendered frame of the match (the game's
// frame, its drawing and the swap) against an empty frame (clear and swap) in the same run; and the resident
// memory of the window game as a whole process. Run under xvfb-run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "app/window/Window.h"

namespace {

tb::GameWindow* g_window = nullptr;
bool g_short = false;

void Finish() { glFinish(); }

void BM_EmptyFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_window->StepEmpty();
        Finish();
    }
}

void BM_MatchFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_window->Step();
        Finish();
    }
}

double MsPerFrame(bool match, int frames) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        if (match) g_window->Step();
        else g_window->StepEmpty();
        Finish();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
}

long SelfRssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Peak resident memory of the game itself, started as a player would start it.
long GameMaxRssKb(int frames) {
    std::string data = (std::filesystem::temp_directory_path() / ("topbins-bench-data-" + std::to_string(getpid()))).string();
    std::string frameArg = std::to_string(frames);
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", 1);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execl(TOPBINS_BINARY, TOPBINS_BINARY, "--scene", "KickScene", "--size", "1080x1920", "--frames", frameArg.c_str(),
              "--data-dir", data.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    std::string rm = "rm -rf " + data;
    if (std::system(rm.c_str()) != 0) return ru.ru_maxrss;
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--short")) {
            g_short = true;
            for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
            --argc;
            break;
        }
    benchmark::Initialize(&argc, argv);

    tb::WindowOptions o;
    o.game.scene = "KickScene";
    o.game.inMemoryStore = true;
    o.game.width = 1080;
    o.game.height = 1920;
    o.fixedStep = true;  // no vsync, no frame pacing: as fast as it goes
    o.sound = false;
    tb::GameWindow window;
    std::string error;
    if (!window.Open(o, error)) {
        std::fprintf(stderr, "gl_bench: %s\n", error.c_str());
        return 1;
    }
    g_window = &window;
    // Past the count-down, the match as it is played.
    for (int i = 0; i < (g_short ? 10 : 240); ++i) window.Step();

    benchmark::RegisterBenchmark("EmptyFrame_1080x1920", BM_EmptyFrame)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("MatchFrame_1080x1920", BM_MatchFrame)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();

    // The same comparison in interleaved rounds, so that both see the same machine.
    const int frames = g_short ? 5 : 120, rounds = g_short ? 1 : 3;
    double empty = 0, match = 0;
    for (int r = 0; r < rounds; ++r) {
        empty += MsPerFrame(false, frames);
        match += MsPerFrame(true, frames);
    }
    empty /= rounds;
    match /= rounds;
    // The game's own frame with the swap but without the drawing: what the drawing costs.
    window.host().engine.RemoveSystem(&window.renderer());
    double undrawn = MsPerFrame(true, frames);
    window.host().engine.AddSystem(&window.renderer());
    long self = SelfRssKb();
    long game = GameMaxRssKb(g_short ? 5 : 300);
    std::printf("\n1080x1920 on %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    std::printf("empty frame (clear, swap)      %8.2f ms\n", empty);
    std::printf("match frame (game, draw, swap) %8.2f ms   ratio %.2f (aim: at most 2)\n", match, match / empty);
    std::printf("match frame, not drawn         %8.2f ms\n", undrawn);
    std::printf("draw calls in a match frame    %8d\n", window.renderer().drawCallsLastFrame());
    std::printf("resident memory, this bench    %8.1f MB\n", self / 1024.0);
    std::printf("peak resident memory, topbins  %8.1f MB (aim: under 150)\n", game / 1024.0);
    benchmark::Shutdown();
    return game < 0 ? 1 : 0;
}
