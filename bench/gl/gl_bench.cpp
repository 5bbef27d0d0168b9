// What a player feels on this machine, each figure against a limit drawn outside the game's code in the same run
// (under xvfb-run):
// - a drawn match frame of KickScene and DuelScene at 540x960 and of KickScene at 1080x1920 (the mean of frames
//   101..700, uncapped: no vsync, no frame pacing, no glFinish) against a bare SDL + GL ES process drawing one
//   full-screen textured quad a frame (and its plain clear-and-swap), the bare process's window made with the
//   options SDL chooses by itself; the game measured on both context paths, EGL forced and SDL's own choice;
// - an idle main-menu frame against the bare clear-and-swap;
// - start to first drawn frame of the game against the bare window process;
// - the game's peak resident memory after 300 frames against the bare window's, at both sizes.
// Each row alternates the sides over several rounds and prints the median ratio with its spread (lowest and
// highest of the rounds); the frame rows also in CPU time per frame (all the process's threads, the software
// rasteriser's too), which a loaded machine stretches far less than wall time. --short runs every row once with a handful of frames, only to prove it works.
#include <fcntl.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/window/Window.h"
#include "platform/input/Input.h"

namespace {

bool g_short = false;

double Now() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of the whole process (every thread, the driver's rasteriser threads too).
double CpuMs() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Spread {
    double median = 0, lo = 0, hi = 0;
};
Spread SpreadOf(const std::vector<double>& v) {
    if (v.empty()) return {};
    return {Median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

// Frames timed: the mean of frames kFrom+1..kFrames, after the start and the count-down.
long Frames() { return g_short ? 30 : 700; }
long From() { return g_short ? 10 : 100; }

bool EglLoaded() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libEGL")) *static_cast<bool*>(out) = true;
            return 0;
        },
        &found);
    return found;
}

// One process, one window of the game: the mean frame of one scene at one size. With --parts also the frame
// without one part of the picture at a time. Prints "name value" lines for the parent.
int Child(const std::string& scene, int width, int height, bool parts) {
    tb::WindowOptions o;
    o.game.scene = scene;
    o.game.inMemoryStore = true;
    o.game.width = width;
    o.game.height = height;
    o.fixedStep = true;  // no vsync, no frame pacing: as fast as it goes
    o.sound = false;
    tb::GameWindow window;
    std::string error;
    if (!window.Open(o, error)) {
        std::fprintf(stderr, "gl_bench: %s\n", error.c_str());
        return 1;
    }
    // A match frame is always drawn (the keeper breathes anyway); an idle menu draws only what changed.
    const bool match = scene != "MainMenu";
    auto frames = [&](long n) {
        double t = Now();
        for (long i = 0; i < n; ++i) {
            if (match) window.renderer().Invalidate();
            window.Step();
        }
        return (Now() - t) / static_cast<double>(n);
    };
    frames(From());
    long drawnBefore = window.renderer().framesDrawn();
    const double cpu0 = CpuMs();
    std::printf("frame_ms %.4f\n", frames(Frames() - From()));
    std::printf("cpu_ms %.4f\n", (CpuMs() - cpu0) / static_cast<double>(Frames() - From()));
    std::printf("drawn %ld\nsteps %ld\ncalls %d\negl %d\n", window.renderer().framesDrawn() - drawnBefore,
                Frames() - From(), window.renderer().drawCallsLastFrame(), EglLoaded() ? 1 : 0);
    if (parts && match) {
        const long n = g_short ? 4 : 200;
        tb::Engine& e = window.host().engine;
        e.RemoveSystem(&window.renderer());
        std::printf("undrawn %.4f\n", frames(n));
        e.AddSystem(&window.renderer());
        std::printf("whole %.4f\n", frames(n));
        if (tb::GameObject* stadium = e.Find("Stadium")) {
            stadium->SetActive(false);
            std::printf("nostadium %.4f\n", frames(n));
            stadium->SetActive(true);
        }
        if (tb::GameObject* pitch = e.Find("Pitch"))
            if (auto* r = pitch->GetComponent<tb::Renderer>()) {
                r->SetEnabled(false);
                std::printf("nopitch %.4f\n", frames(n));
                r->SetEnabled(true);
            }
        std::vector<tb::UiElement*> ui;
        for (auto* el : e.FindObjectsOfType<tb::UiElement>())
            if (el->enabled()) ui.push_back(el);
        for (auto* el : ui) el->SetEnabled(false);
        std::printf("noui %.4f\n", frames(n));
        for (auto* el : ui) el->SetEnabled(true);
    }
    std::fflush(stdout);
    return 0;
}

// Runs a command and reads its "name value" lines; empty when it failed.
std::map<std::string, double> Read(const std::string& cmd) {
    std::map<std::string, double> out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char name[64];
    double value;
    while (std::fscanf(p, "%63s %lf", name, &value) == 2) out[name] = value;
    if (pclose(p) != 0) out.clear();
    return out;
}

std::string g_self;

// The game's frame on one context path: "egl" forces EGL, "sdl" leaves the choice to SDL (the environment
// variable outranks the game's own hint).
std::map<std::string, double> Game(const std::string& path, const std::string& scene, const std::string& size,
                                   bool parts = false) {
    return Read(std::string("SDL_VIDEO_X11_FORCE_EGL=") + (path == "egl" ? "1" : "0") + " '" + g_self +
                "' --child " + scene + " " + size + (parts ? " --parts" : "") + (g_short ? " --short" : ""));
}

std::map<std::string, double> Bare(const std::string& mode, const std::string& size) {
    return Read(std::string("'") + TOPBINS_BARE_WINDOW + "' --mode " + mode + " --size " + size + " --frames " +
                std::to_string(Frames()) + " --from " + std::to_string(From()));
}

double Get(std::map<std::string, double>& m, const char* key) { return m.count(key) ? m[key] : -1; }

struct ProcessRun {
    double ms = -1;  // start to exit
    long maxRssKb = -1;
};

// Runs a program to its end with its output thrown away; wall time and peak resident memory.
ProcessRun Run(const std::vector<std::string>& args, const std::string& cacheHome) {
    ProcessRun r;
    double t0 = Now();
    pid_t pid = fork();
    if (pid == 0) {
        int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        if (!cacheHome.empty()) setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    if (pid < 0 || wait4(pid, &status, 0, &ru) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    r.ms = Now() - t0;
    r.maxRssKb = ru.ru_maxrss;
    return r;
}

std::string Load() {
    double l[3] = {0, 0, 0};
    if (getloadavg(l, 3) != 3) return "?";
    char s[64];
    std::snprintf(s, sizeof s, "%.2f %.2f %.2f", l[0], l[1], l[2]);
    return s;
}

bool g_ok = true;

// One frame row: per round the bare quad, the bare clear-and-swap and the game on both paths, the order turned
// round every other round.
void FrameRow(const std::string& scene, const std::string& size, int rounds) {
    // Wall time per frame, and CPU time per frame (the machine's load stretches the one, hardly the other).
    std::vector<double> quad, clear, egl, sdl, rEgl, rSdl, cQuad, cEgl, cSdl, rcEgl, rcSdl;
    int eglOnSdlPath = 0;
    for (int r = 0; r < rounds; ++r) {
        auto bare = [&] {
            auto q = Bare("quad", size), c = Bare("clear", size);
            quad.push_back(Get(q, "frame_ms"));
            cQuad.push_back(Get(q, "cpu_ms"));
            clear.push_back(Get(c, "frame_ms"));
        };
        auto game = [&] {
            auto e = Game("egl", scene, size), s = Game("sdl", scene, size);
            egl.push_back(Get(e, "frame_ms"));
            cEgl.push_back(Get(e, "cpu_ms"));
            sdl.push_back(Get(s, "frame_ms"));
            cSdl.push_back(Get(s, "cpu_ms"));
            eglOnSdlPath += s.count("egl") && s["egl"] > 0;
        };
        if (r % 2 == 0) {
            bare();
            game();
        } else {
            game();
            bare();
        }
        rEgl.push_back(egl.back() / quad.back());
        rSdl.push_back(sdl.back() / quad.back());
        rcEgl.push_back(cEgl.back() / cQuad.back());
        rcSdl.push_back(cSdl.back() / cQuad.back());
    }
    for (auto* v : {&quad, &clear, &egl, &sdl, &cQuad, &cEgl, &cSdl})
        for (double x : *v)
            if (x <= 0) g_ok = false;
    Spread q = SpreadOf(quad), c = SpreadOf(clear), e = SpreadOf(egl), s = SpreadOf(sdl), re = SpreadOf(rEgl),
           rs = SpreadOf(rSdl), cq = SpreadOf(cQuad), ce = SpreadOf(cEgl), cs = SpreadOf(cSdl), rce = SpreadOf(rcEgl),
           rcs = SpreadOf(rcSdl);
    const char* n = scene.c_str();
    const char* z = size.c_str();
    std::printf("  %-9s %-9s bare quad %6.2f ms [%5.2f-%5.2f] (CPU %6.2f ms), bare clear+swap %6.2f ms [%5.2f-%5.2f]\n",
                n, z, q.median, q.lo, q.hi, cq.median, c.median, c.lo, c.hi);
    std::printf("  %-9s %-9s game, EGL forced %6.2f ms [%5.2f-%5.2f]: / quad %5.2f [%4.2f-%4.2f] (aim: at most 2); "
                "CPU %6.2f ms [%5.2f-%5.2f]: / quad %5.2f [%4.2f-%4.2f]\n",
                n, z, e.median, e.lo, e.hi, re.median, re.lo, re.hi, ce.median, ce.lo, ce.hi, rce.median, rce.lo,
                rce.hi);
    std::printf("  %-9s %-9s game, SDL's path %6.2f ms [%5.2f-%5.2f]: / quad %5.2f [%4.2f-%4.2f] (aim: at most 2); "
                "CPU %6.2f ms [%5.2f-%5.2f]: / quad %5.2f [%4.2f-%4.2f]%s\n",
                n, z, s.median, s.lo, s.hi, rs.median, rs.lo, rs.hi, cs.median, cs.lo, cs.hi, rcs.median, rcs.lo,
                rcs.hi, eglOnSdlPath ? " (SDL chose EGL)" : "");
    std::printf("  %-9s %-9s load %s\n", n, z, Load().c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    g_short = std::find(args.begin(), args.end(), "--short") != args.end();
    if (args.size() >= 3 && args[0] == "--child") {
        int w = 0, h = 0;
        if (std::sscanf(args[2].c_str(), "%dx%d", &w, &h) != 2) return 2;
        return Child(args[1], w, h, std::find(args.begin(), args.end(), "--parts") != args.end());
    }
    g_self = std::filesystem::read_symlink("/proc/self/exe").string();
    const int rounds = g_short ? 1 : 5;

    std::printf("Frames: mean of frames %ld..%ld, median of %d rounds [lowest-highest], load at the start %s\n",
                From() + 1, Frames(), rounds, Load().c_str());
    FrameRow("KickScene", "540x960", rounds);
    FrameRow("DuelScene", "540x960", rounds);
    FrameRow("KickScene", "1080x1920", rounds);

    std::printf("\nWhere the match frame goes (SDL's path, one run each)\n");
    for (const char* size : {"540x960", "1080x1920"}) {
        auto m = Game("sdl", "KickScene", size, true);
        if (m.empty()) {
            g_ok = false;
            std::printf("  %s: the match could not be measured\n", size);
            continue;
        }
        std::printf(
            "  %-9s whole %6.2f ms (%3.0f draw calls): not drawn %6.2f, without the stadium %6.2f, the pitch %6.2f, "
            "the interface %6.2f\n",
            size, m["whole"], m["calls"], m["undrawn"], m["nostadium"], m["nopitch"], m["noui"]);
    }
    {
        auto menu = Game("sdl", "MainMenu", "1080x1920");
        auto bare = Bare("clear", "1080x1920");
        double clear = Get(bare, "frame_ms");
        if (menu.empty() || clear <= 0) {
            g_ok = false;
            std::printf("  the menu could not be measured\n");
        } else {
            std::printf("  1080x1920 idle menu frame %7.3f ms against the bare clear+swap %6.2f ms: %5.3f; %ld of %ld "
                        "frames drawn\n",
                        menu["frame_ms"], clear, menu["frame_ms"] / clear, static_cast<long>(menu["drawn"]),
                        static_cast<long>(menu["steps"]));
        }
    }

    // Start-up and memory: the game as a player starts it against the bare window, each its own process.
    const std::string tmp =
        (std::filesystem::temp_directory_path() / ("topbins-gl-bench-" + std::to_string(getpid()))).string();
    const std::string cold = tmp + "/cold", warm = tmp + "/warm";
    std::filesystem::create_directories(warm);
    auto game = [&](long frames, const std::string& size) {
        return std::vector<std::string>{
            TOPBINS_BINARY,         "--scene",    "KickScene",  "--size", size, "--frames",
            std::to_string(frames), "--data-dir", tmp + "/data"};
    };
    auto bare = [&](long frames, const std::string& size, const char* mode = "clear") {
        return std::vector<std::string>{TOPBINS_BARE_WINDOW, "--size", size, "--frames", std::to_string(frames),
                                        "--mode", mode};
    };
    const int runs = g_short ? 1 : 3;
    ProcessRun first = Run(game(1, "1080x1920"), cold);  // empty caches: the programs are compiled and kept
    std::vector<double> gameMs, bareMs, startRatio;
    Run(game(1, "1080x1920"), warm);
    for (int i = 0; i < runs; ++i) {
        ProcessRun g, b;
        if (i % 2 == 0) {
            g = Run(game(1, "1080x1920"), warm);
            b = Run(bare(1, "1080x1920"), warm);
        } else {
            b = Run(bare(1, "1080x1920"), warm);
            g = Run(game(1, "1080x1920"), warm);
        }
        if (g.ms < 0 || b.ms < 0) g_ok = false;
        gameMs.push_back(g.ms);
        bareMs.push_back(b.ms);
        startRatio.push_back(b.ms > 0 ? g.ms / b.ms : 0);
    }
    Spread gs = SpreadOf(gameMs), bs = SpreadOf(bareMs), rs = SpreadOf(startRatio);
    std::printf("\nStart to first drawn frame, 1080x1920 (process start to exit after one frame, %d rounds), load %s\n",
                runs, Load().c_str());
    std::printf("  topbins %7.1f ms (empty caches %7.1f ms) | bare window %7.1f ms | ratio %5.2f [%4.2f-%4.2f] (aim: "
                "at most 2)\n",
                gs.median, first.ms, bs.median, rs.median, rs.lo, rs.hi);
    if (first.ms < 0) g_ok = false;

    const long memFrames = g_short ? 5 : 300;
    std::printf("\nPeak resident memory after %ld frames (%d rounds)\n", memFrames, runs);
    for (const char* size : {"540x960", "1080x1920"}) {
        // Beside the bare window that only clears, one that draws the textured quad: the first shader a
        // software rasteriser compiles brings in the compiler's pages, which any window that draws has.
        std::vector<double> gm, bm, qm, ratio, qratio;
        for (int i = 0; i < runs; ++i) {
            ProcessRun g, b, q;
            if (i % 2 == 0) {
                g = Run(game(memFrames, size), warm);
                b = Run(bare(memFrames, size), warm);
                q = Run(bare(memFrames, size, "quad"), warm);
            } else {
                q = Run(bare(memFrames, size, "quad"), warm);
                b = Run(bare(memFrames, size), warm);
                g = Run(game(memFrames, size), warm);
            }
            if (g.maxRssKb <= 0 || b.maxRssKb <= 0 || q.maxRssKb <= 0) g_ok = false;
            gm.push_back(g.maxRssKb / 1024.0);
            bm.push_back(b.maxRssKb / 1024.0);
            qm.push_back(q.maxRssKb / 1024.0);
            ratio.push_back(b.maxRssKb > 0 ? static_cast<double>(g.maxRssKb) / b.maxRssKb : 0);
            qratio.push_back(q.maxRssKb > 0 ? static_cast<double>(g.maxRssKb) / q.maxRssKb : 0);
        }
        Spread g = SpreadOf(gm), b = SpreadOf(bm), q = SpreadOf(qm), r = SpreadOf(ratio), rq = SpreadOf(qratio);
        std::printf("  %-9s topbins %6.1f MB | bare window %6.1f MB | ratio %5.2f [%4.2f-%4.2f] (aim: at most 1.3), "
                    "load %s\n",
                    size, g.median, b.median, r.median, r.lo, r.hi, Load().c_str());
        std::printf("  %-9s bare window drawing the quad %6.1f MB | topbins against it %5.2f [%4.2f-%4.2f]\n", size,
                    q.median, rq.median, rq.lo, rq.hi);
    }
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    if (!g_ok) std::printf("\ngl_bench: a measurement failed\n");
    return g_ok ? 0 : 1;
}
