#pragma once
// A real match scene, headless, for tests: the game host with an in-memory store, a trace collected in
// memory, and helpers that drive the pointer frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "app/runner/Headless.h"
#include "match/shot/Kick.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"
#include "platform/render/UiInput.h"
#include "platform/store/Store.h"

namespace tb::test {

struct Match {
    std::vector<std::string> trace;
    TraceWriter writer;
    GameHost host;
    float dt = 1.f / 60.f;

    explicit Match(std::vector<std::pair<std::string, int>> prefs = {}, int width = 1080, int height = 1920,
                   const std::string& scene = "KickScene") {
        writer.capture = &trace;
        host.AttachTrace(&writer);
        GameOptions o;
        o.scene = scene;
        o.inMemoryStore = true;
        o.width = width;
        o.height = height;
        o.prefs = std::move(prefs);
        std::string error;
        EXPECT_TRUE(host.Start(o, error)) << error;
    }
    ~Match() {
        // A failing test leaves its trace behind for reading.
        if (::testing::Test::HasFailure()) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string path = ::testing::TempDir() + "topbins-" + info->test_suite_name() + "." + info->name() + ".jsonl";
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                for (auto& l : trace) std::fprintf(f, "%s\n", l.c_str());
                std::fclose(f);
                std::fprintf(stderr, "trace written to %s\n", path.c_str());
            }
        }
        PlayerPrefs::Store().OpenInMemory();
    }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) host.Frame(dt);
    }
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds / dt + 0.5)); }
    // Steps until the predicate holds or `seconds` of real time have passed; returns whether it held.
    template <class F>
    bool StepUntil(F&& pred, double seconds) {
        int frames = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < frames; ++i) {
            if (pred()) return true;
            host.Frame(dt);
        }
        return pred();
    }
    // Past the count-down: the turn is live and the touch surface is on.
    void WaitForPlay() { StepSeconds(3.1); }

    void Down(Vector2 p) {
        UiInput::PointerDown(p);
        Step();
    }
    void Move(Vector2 p) {
        UiInput::PointerMove(p);
        Step();
    }
    void Up(Vector2 p) {
        UiInput::PointerUp(p);
        Step();
    }
    Vector2 ScreenOf(const Vector3& world) const {
        Vector3 s = Camera::main()->WorldToScreenPoint(world);
        return Vector2(std::round(s.x), std::round(s.y));
    }
    // A swipe of `up` pixels ending on the screen point of `aim`, as the script's kick action does.
    void KickAt(const Vector3& aim, float up) {
        Vector2 end = ScreenOf(aim);
        Down(Vector2(end.x, end.y - up));
        Move(end);
        Up(end);
    }

    size_t Count(const std::string& needle) const {
        size_t n = 0;
        for (auto& l : trace)
            if (l.find(needle) != std::string::npos) ++n;
        return n;
    }
    std::vector<Json> Events(const std::string& event) const {
        std::vector<Json> out;
        for (auto& l : trace) {
            Json j = Json::parse(l);
            if (j["event"] == event) out.push_back(j);
        }
        return out;
    }
    Kick& kick() const { return *Kick::share; }
};

}  // namespace tb::test
