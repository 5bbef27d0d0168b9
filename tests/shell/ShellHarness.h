#pragma once
// The real game host, headless, for the shell's tests: any scene to start in (the splash screen by default),
// extra scenes a test registers before the start, an in-memory store or a data folder, a trace collected in
// memory, a settable clock for the rating prompt, and an ad controller stand-in that records its calls.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/HostHarness.h"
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

// The first-run defaults are written already and the policy is accepted; `more` adds the keys of a case.
inline std::vector<std::pair<std::string, int>> Installed(std::vector<std::pair<std::string, int>> more = {}) {
    std::vector<std::pair<std::string, int>> p{{"settingDone0001", 11111}, {"PolicyAccepted", 1}};
    p.insert(p.end(), more.begin(), more.end());
    return p;
}

struct Shell : HostRun {
    GameOptions options;
    // The rating prompt's clock: starts at a fixed moment and moves only when a test moves it.
    std::chrono::system_clock::time_point now =
        std::chrono::sys_days{std::chrono::year{2025} / 3 / 14} + std::chrono::hours{9};

    explicit Shell(std::vector<std::pair<std::string, int>> prefs = {}) {
        options.inMemoryStore = true;
        options.prefs = std::move(prefs);
        RatingManager::Now = [this] { return now; };
        Application::ResetQuit();
    }
    ~Shell() {
        RatingManager::Now = nullptr;
        Application::ResetQuit();
    }

    // Starts in `scene` (empty: the first scene of the build, the splash screen).
    void Start(const std::string& scene = "") {
        options.scene = scene;
        std::string error;
        ASSERT_TRUE(host.Start(options, error)) << error;
    }

    Engine& engine() { return host.engine; }
    const std::string& scene() const { return host.engine.activeScene(); }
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

    GameObject* Object(const std::string& name) const { return Named(name); }
    bool Shown(const std::string& name) const { return test::Shown(name); }
    std::string TextOf(const std::string& name) const { return test::TextOf(name); }

    // Unscaled time of the first `scene` event naming `name` after index `from`, or -1.
    double SceneTime(const std::string& name, size_t from = 0) const {
        for (auto& j : Since(from))
            if (j["event"] == "scene" && j["name"] == name) return j["t"].get<double>();
        return -1;
    }
};

}  // namespace tb::test
