// The renderer's lists through the whole game: played by a script through the menus, the duel (with its pause
// panel) and a level with a kick, after every frame each list holds what a search of the scene's active
// objects finds enabled, in the same order, so the renderer and the pointer see what they always saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "app/runner/Headless.h"
#include "app/runner/Script.h"
#include "platform/core/Time.h"
#include "platform/render/DrawLists.h"
#include "platform/render/Render.h"
#include "platform/render/Ui.h"

using namespace tb;

namespace {

template <class T>
bool SameAsSearch(const Engine& e, const DrawList<T>& list) {
    std::vector<T*> searched;
    for (T* c : e.FindObjectsOfType<T>())
        if (c->enabled()) searched.push_back(c);
    if (searched.size() != list.size()) return false;
    for (size_t i = 0; i < searched.size(); ++i)
        if (searched[i] != list.entries()[i].item) return false;
    return true;
}

const char* kScript = R"({"t":2.5,"click":"AcceptPolicyButton"}
{"t":4,"click":"PlayButton"}
{"t":6,"click":"BackButton"}
{"t":8,"click":"DuelButton"}
{"t":12,"kick":{"aim":[1.5,1.2,0],"up":250}}
{"t":16,"click":"PauseButton"}
{"t":17,"click":"ResumeButton"}
{"t":18,"click":"PauseButton"}
{"t":19,"click":"MenuButton"}
{"t":22,"click":"PlayButton"}
{"t":24,"click":"Level1Button"}
{"t":32,"kick":{"aim":[0.5,1,0],"up":250}}
{"t":38,"click":"PauseButton"}
{"t":39,"click":"MenuButton"}
)";

// Compares the lists with the search where the renderer reads them: in the frame's drawing step.
struct DrawStepCheck : EngineSystem {
    void Draw() override {
        const Engine& engine = *this->engine;
        ++frames;
        const std::string at = engine.activeScene() + " frame " + std::to_string(Time::frameCount);
        if (!SameAsSearch(engine, DrawLists::elements())) failures.push_back("interface elements, " + at);
        if (!SameAsSearch(engine, DrawLists::renderers())) failures.push_back("renderers, " + at);
        if (!SameAsSearch(engine, DrawLists::cameras())) failures.push_back("cameras, " + at);
        if (!SameAsSearch(engine, DrawLists::trails())) failures.push_back("trails, " + at);
        scenes.insert(engine.activeScene());
        mostElements = std::max(mostElements, DrawLists::elements().size());
        mostRenderers = std::max(mostRenderers, DrawLists::renderers().size());
    }
    const Engine* engine = nullptr;
    long frames = 0;
    std::vector<std::string> failures;
    std::set<std::string> scenes;
    size_t mostElements = 0, mostRenderers = 0;
};

TEST(DrawListsInTheGame, AgreeWithASearchOfTheSceneInEveryFramesDrawing) {
    std::vector<ScriptAction> actions;
    std::string error;
    ASSERT_TRUE(ParseScript(kScript, "script", actions, error)) << error;
    DrawStepCheck check;  // outlives the host, which tells its systems of the objects it frees at the end
    GameHost host;
    check.engine = &host.engine;
    host.engine.AddSystem(&check);
    GameOptions options;
    options.inMemoryStore = true;
    options.seed = 4;
    ASSERT_TRUE(host.Start(options, error)) << error;
    ScriptPlayer player(std::move(actions));
    const float dt = 1.f / 60;
    while (!player.finished() || Time::unscaledTime < 42) {
        player.BeforeFrame(Time::unscaledTime + dt);
        host.Frame(dt);
        const Engine& e = host.engine;
        // And between frames, where the pointer reads them.
        if (!SameAsSearch(e, DrawLists::elements())) check.failures.push_back("interface elements between frames");
    }
    EXPECT_GT(check.frames, 2000);
    EXPECT_TRUE(check.failures.empty()) << check.failures.size() << " mismatches, the first: "
                                        << (check.failures.empty() ? "" : check.failures.front());
    // The run went where the script sends it, with real content on screen.
    for (const char* scene : {"MainMenu", "SelectLevel", "DuelScene", "KickScene"})
        EXPECT_TRUE(check.scenes.count(scene)) << scene;
    EXPECT_GT(check.mostElements, 10u);
    EXPECT_GT(check.mostRenderers, 10u);
}

}  // namespace
