// What a player feels on this machine, each figure against a limit measured in the same run (under xvfb-run):
// - a drawn match frame (the game's frame, its drawing and the swap) against the fill-rate limit, one full-screen
//   quad with a 256x256 mip-mapped texture and a one-line fragment shader, at 540x960 and 1080x1920; both also
//   against the plain clear-and-swap frame, measured in the same process, interleaved;
// - an idle main-menu frame against the clear-and-swap frame;
// - start to first drawn frame of the game against a bare SDL + GL ES window process;
// - the game's peak resident memory after 300 frames against the bare window process's.
// No frame waits for the GPU (no glFinish): each loop times what a player's frame loop would do.
// --short runs every measurement with a handful of frames, only to prove the benchmark works.
#include <fcntl.h>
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

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The fill-rate limit frame: clear, one full-screen textured quad, swap.
class QuadFrame {
public:
    bool Init() {
        const char* vs = R"(#version 300 es
layout(location = 0) in vec2 aPos;
out vec2 vUv;
void main() { vUv = aPos * 0.5 + 0.5; gl_Position = vec4(aPos, 0.0, 1.0); }
)";
        const char* fs = R"(#version 300 es
precision mediump float;
in vec2 vUv;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv); }
)";
        std::string error;
        program_ = tb::gl::BuildProgram(vs, fs, error);
        if (!program_) {
            std::fprintf(stderr, "gl_bench: quad program: %s\n", error.c_str());
            return false;
        }
        std::vector<uint8_t> pixels(256 * 256 * 4);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                uint8_t* p = &pixels[(y * 256 + x) * 4];
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(((x / 16) ^ (y / 16)) & 1 ? 200 : 60);
                p[3] = 255;
            }
        glGenTextures(1, &texture_);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        glGenerateMipmap(GL_TEXTURE_2D);
        const float corners[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(0);
        return true;
    }
    void Frame(tb::GameWindow& w) {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) w.HandleEvent(ev);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, tb::Screen::width, tb::Screen::height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glBindVertexArray(0);
        SDL_GL_SwapWindow(w.window());
        w.renderer().Invalidate();  // the game's picture is gone from the buffer
    }

private:
    GLuint program_ = 0, texture_ = 0, vao_ = 0, vbo_ = 0;
};

// One process, one window: the frames of one scene at one size, interleaved with the limit frames. Prints
// "name value" lines for the parent.
int Child(const std::string& scene, int width, int height) {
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
    QuadFrame quad;
    if (!quad.Init()) return 1;
    // Past the count-down and the pop-ups' entrances: the screen as it is played or left alone.
    for (int i = 0; i < (g_short ? 10 : 240); ++i) window.Step();

    const bool match = scene == "KickScene";
    const int frames = g_short ? 4 : 100, rounds = g_short ? 1 : 5;
    std::vector<double> empty, limit, game;
    long drawn = 0, steps = 0;
    for (int r = 0; r < rounds; ++r) {
        double t0 = Now();
        for (int i = 0; i < frames; ++i) window.StepEmpty();
        double t1 = Now();
        for (int i = 0; i < frames; ++i) quad.Frame(window);
        double t2 = Now();
        // One frame of the game first, so that the timed frames follow one of their own kind.
        window.Step();
        long drawnBefore = window.renderer().framesDrawn();
        double t3 = Now();
        for (int i = 0; i < frames; ++i) {
            // A match frame is always drawn here (the keeper breathes anyway); an idle menu draws what changed.
            if (match) window.renderer().Invalidate();
            window.Step();
            ++steps;
        }
        double t4 = Now();
        drawn += window.renderer().framesDrawn() - drawnBefore;
        empty.push_back((t1 - t0) / frames);
        limit.push_back((t2 - t1) / frames);
        game.push_back((t4 - t3) / frames);
    }
    std::printf("empty %.4f\nquad %.4f\ngame %.4f\ndrawn %ld\nsteps %ld\ncalls %d\nlabels %ld\n", Median(empty),
                Median(limit), Median(game), drawn, steps, window.renderer().drawCallsLastFrame(),
                window.renderer().labelsRendered());
    if (match) {
        // The game's own frame with the swap but without the drawing: what the drawing costs.
        window.host().engine.RemoveSystem(&window.renderer());
        double t0 = Now();
        for (int i = 0; i < frames; ++i) window.Step();
        std::printf("undrawn %.4f\n", (Now() - t0) / frames);
        window.host().engine.AddSystem(&window.renderer());
        // Where a drawn frame goes: the same frame without one part of the picture at a time.
        tb::Engine& e = window.host().engine;
        auto drawnFrame = [&] {
            window.Step();
            double t = Now();
            for (int i = 0; i < frames; ++i) {
                window.renderer().Invalidate();
                window.Step();
            }
            return (Now() - t) / frames;
        };
        if (tb::GameObject* stadium = e.Find("Stadium")) {
            stadium->SetActive(false);
            std::printf("nostadium %.4f\n", drawnFrame());
            stadium->SetActive(true);
        }
        if (tb::GameObject* pitch = e.Find("Pitch"))
            if (auto* r = pitch->GetComponent<tb::Renderer>()) {
                r->SetEnabled(false);
                std::printf("nopitch %.4f\n", drawnFrame());
                r->SetEnabled(true);
            }
        std::vector<tb::UiElement*> ui;
        for (auto* el : e.FindObjectsOfType<tb::UiElement>())
            if (el->enabled()) ui.push_back(el);
        for (auto* el : ui) el->SetEnabled(false);
        std::printf("noui %.4f\n", drawnFrame());
        for (auto* el : ui) el->SetEnabled(true);
    }
    std::fflush(stdout);
    return 0;
}

std::map<std::string, double> RunChild(const std::string& self, const std::string& scene, const std::string& size) {
    std::map<std::string, double> out;
    std::string cmd = "'" + self + "' --child " + scene + " " + size + (g_short ? " --short" : "");
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char name[64];
    double value;
    while (std::fscanf(p, "%63s %lf", name, &value) == 2) out[name] = value;
    if (pclose(p) != 0) out.clear();
    return out;
}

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

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    g_short = std::find(args.begin(), args.end(), "--short") != args.end();
    if (args.size() >= 3 && args[0] == "--child") {
        int w = 0, h = 0;
        if (std::sscanf(args[2].c_str(), "%dx%d", &w, &h) != 2) return 2;
        return Child(args[1], w, h);
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    bool ok = true;

    std::printf("Frames (median of interleaved rounds, no glFinish)\n");
    std::map<std::string, double> match1080;
    for (const char* size : {"540x960", "1080x1920"}) {
        auto m = RunChild(self, "KickScene", size);
        if (m.empty()) {
            std::printf("  %s: the match could not be measured\n", size);
            ok = false;
            continue;
        }
        if (std::string(size) == "1080x1920") match1080 = m;
        std::printf(
            "  %-9s clear+swap %7.2f ms | quad %7.2f ms | match frame %7.2f ms (not drawn %6.2f ms, %3.0f draw "
            "calls)\n",
            size, m["empty"], m["quad"], m["game"], m["undrawn"], m["calls"]);
        std::printf("  %-9s match frame / quad frame  %5.2f (aim: at most 2)   match frame / clear+swap %5.2f\n", size,
                    m["game"] / m["quad"], m["game"] / m["empty"]);
        std::printf("  %-9s without the stadium %7.2f ms, without the pitch %7.2f ms, without the interface %7.2f ms\n",
                    size, m["nostadium"], m["nopitch"], m["noui"]);
    }
    auto menu = RunChild(self, "MainMenu", "1080x1920");
    if (menu.empty()) {
        std::printf("  the menu could not be measured\n");
        ok = false;
    } else {
        std::printf(
            "  1080x1920 idle menu frame %7.3f ms against clear+swap %7.2f ms: %5.3f; %ld of %ld frames drawn, %ld "
            "labels made\n",
            menu["game"], menu["empty"], menu["game"] / menu["empty"], static_cast<long>(menu["drawn"]),
            static_cast<long>(menu["steps"]), static_cast<long>(menu["labels"]));
        if (!match1080.empty())
            std::printf("  1080x1920 match frame against clear+swap: %5.2f\n", match1080["game"] / match1080["empty"]);
    }

    // Start-up and memory: the game as a player starts it against the bare window, each its own process.
    const std::string tmp =
        (std::filesystem::temp_directory_path() / ("topbins-gl-bench-" + std::to_string(getpid()))).string();
    const std::string cold = tmp + "/cold", warm = tmp + "/warm";
    std::filesystem::create_directories(warm);
    auto game = [&](long frames) {
        return std::vector<std::string>{
            TOPBINS_BINARY,         "--scene",    "KickScene",  "--size", "1080x1920", "--frames",
            std::to_string(frames), "--data-dir", tmp + "/data"};
    };
    auto bare = [&](long frames) {
        return std::vector<std::string>{TOPBINS_BARE_WINDOW, "--size", "1080x1920", "--frames", std::to_string(frames)};
    };
    const int runs = g_short ? 1 : 3;
    ProcessRun first = Run(game(1), cold);  // empty caches: the programs are compiled and kept
    std::vector<double> gameMs, bareMs;
    Run(game(1), warm);
    for (int i = 0; i < runs; ++i) {
        gameMs.push_back(Run(game(1), warm).ms);
        bareMs.push_back(Run(bare(1), warm).ms);
    }
    double g = Median(gameMs), b = Median(bareMs);
    std::printf("\nStart to first drawn frame, 1080x1920 (process start to exit after one frame, median of %d)\n",
                runs);
    std::printf("  topbins %7.1f ms (empty caches %7.1f ms) | bare window %7.1f ms | ratio %5.2f (aim: at most 2)\n", g,
                first.ms, b, b > 0 ? g / b : 0);
    const long memFrames = g_short ? 5 : 300;
    ProcessRun gm = Run(game(memFrames), warm), bm = Run(bare(memFrames), warm);
    std::printf("\nPeak resident memory after %ld frames, 1080x1920\n", memFrames);
    std::printf("  topbins %7.1f MB | bare window %7.1f MB | ratio %5.2f (aim: at most 1.3)\n", gm.maxRssKb / 1024.0,
                bm.maxRssKb / 1024.0, bm.maxRssKb > 0 ? static_cast<double>(gm.maxRssKb) / bm.maxRssKb : 0);
    std::error_code ec;
    std::filesystem::remove_all(tmp, ec);
    for (double v : {first.ms, g, b, gm.ms, bm.ms})
        if (v < 0) ok = false;
    if (!ok) std::printf("\ngl_bench: a measurement failed\n");
    return ok ? 0 : 1;
}
