#pragma once
// The real game host, headless, for the shell's tests: any scene to start in (the splash screen by default),
// extra scenes a test registers before the start, an in-memory store or a data folder, a trace collected in
// memory, a settable clock for the rating prompt, and an ad controller stand-in that records its calls.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "platform/ads/AdService.h"
#include "platform/core/Application.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Ui.h"
#include "platform/store/Store.h"
#include "shell/RatingManager.h"

namespace tb::test {

// Records what the game asks of the ad controller, in order, and marks each call in the trace.
class RecordingAds : public AdService {
public:
    RecordingAds() { AdService::Instance = this; }
    ~RecordingAds() override {
        if (AdService::Instance == this) AdService::Instance = nullptr;
    }
    std::vector<std::string> calls;
    bool RewardedAvailable() override { return false; }
    void ShowRewardedVideo() override { Note("ShowRewardedVideo"); }
    void ShowBannerAds() override { Note("ShowBannerAds"); }
    void ShowInterstitialAds() override { Note("ShowInterstitialAds"); }
    void ShowInterstitialForPause() override { Note("ShowInterstitialForPause"); }
    void MoreGames() override { Note("MoreGames"); }
    void RateUs() override { Note("RateUs"); }
    void PrivacyPolicy() override { Note("PrivacyPolicy"); }
    size_t Count(const std::string& call) const {
        size_t n = 0;
        for (auto& c : calls) n += c == call;
        return n;
    }

private:
    void Note(const std::string& call) {
        calls.push_back(call);
        Trace::Emit("ad_call", {{"call", call}});
    }
};

struct Shell {
    std::vector<std::string> trace;
    TraceWriter writer;
    GameHost host;
    GameOptions options;
    float dt = 1.f / 60.f;
    // The rating prompt's clock: starts at a fixed moment and moves only when a test moves it.
    std::chrono::system_clock::time_point now = std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{9};

    explicit Shell(std::vector<std::pair<std::string, int>> prefs = {}) {
        writer.capture = &trace;
        host.AttachTrace(&writer);
        options.inMemoryStore = true;
        options.prefs = std::move(prefs);
        RatingManager::Now = [this] { return now; };
        Application::ResetQuit();
    }
    ~Shell() {
        if (::testing::Test::HasFailure()) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string path = ::testing::TempDir() + "topbins-" + info->test_suite_name() + "." + info->name() + ".jsonl";
            if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
                for (auto& l : trace) std::fprintf(f, "%s\n", l.c_str());
                std::fclose(f);
                std::fprintf(stderr, "trace written to %s\n", path.c_str());
            }
        }
        RatingManager::Now = nullptr;
        Application::ResetQuit();
    }
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    // Starts in `scene` (empty: the first scene of the build, the splash screen).
    void Start(const std::string& scene = "") {
        options.scene = scene;
        std::string error;
        ASSERT_TRUE(host.Start(options, error)) << error;
    }

    Engine& engine() { return host.engine; }
    const std::string& scene() const { return host.engine.activeScene(); }
    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) host.Frame(dt);
    }
    void StepSeconds(double seconds) { Step(static_cast<int>(seconds / dt + 0.5)); }
    template <class F>
    bool StepUntil(F&& pred, double seconds) {
        int frames = static_cast<int>(seconds / dt + 0.5);
        for (int i = 0; i < frames; ++i) {
            if (pred()) return true;
            host.Frame(dt);
        }
        return pred();
    }
    bool StepUntilScene(const std::string& name, double seconds) {
        return StepUntil([&] { return scene() == name; }, seconds);
    }
    // Presses the active button of that name, as a script's click does; false when there is none.
    bool Click(const std::string& name) {
        Button* b = FindButton(name);
        if (!b) return false;
        b->Click();
        return true;
    }
    // The back key, seen in the next frame.
    void Back() {
        Input::KeyDownEvent(KeyCode::Escape);
        Step();
    }

    GameObject* Object(const std::string& name) const {
        for (auto& o : host.engine.objects())
            if (!o->destroyed() && o->name == name) return o.get();
        return nullptr;
    }
    bool Shown(const std::string& name) const {
        GameObject* g = Object(name);
        return g && g->activeInHierarchy();
    }
    std::string TextOf(const std::string& name) const {
        GameObject* g = Object(name);
        return g && g->GetComponent<Text>() ? g->GetComponent<Text>()->text() : "";
    }

    std::vector<Json> Events(const std::string& event) const {
        std::vector<Json> out;
        for (auto& l : trace) {
            Json j = Json::parse(l);
            if (j["event"] == event) out.push_back(j);
        }
        return out;
    }
    // Every trace line from index `from` on, parsed.
    std::vector<Json> Since(size_t from) const {
        std::vector<Json> out;
        for (size_t i = from; i < trace.size(); ++i) out.push_back(Json::parse(trace[i]));
        return out;
    }
    size_t Mark() const { return trace.size(); }
    // Sounds started since `from`, by clip.
    std::vector<std::string> SoundsSince(size_t from) const {
        std::vector<std::string> out;
        for (auto& j : Since(from))
            if (j["event"] == "sound") out.push_back(j["clip"]);
        return out;
    }
    // Unscaled time of the first `scene` event naming `name` after index `from`, or -1.
    double SceneTime(const std::string& name, size_t from = 0) const {
        for (auto& j : Since(from))
            if (j["event"] == "scene" && j["name"] == name) return j["t"].get<double>();
        return -1;
    }
};

}  // namespace tb::test
