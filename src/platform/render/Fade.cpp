/*
 * Raises an overlay's alpha to 1, requests the target scene at full cover, then lowers it to 0 and
 * destroys the overlay's object. g_fade holds the running fade from request to removal, so a
 * second request meanwhile is dropped.
 */
#include "platform/render/Fade.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"

namespace tb {

namespace {
SceneFade* g_fade = nullptr;
}

bool SceneFade::Busy() { return g_fade != nullptr; }

void SceneFade::FadeAndLoad(const std::string& scene, Color color, float multiplier) {
    if (g_fade) {
        Debug::LogWarning("Fade: already fading to " + g_fade->target + "; ignored the request for " + scene);
        return;
    }
    Engine& e = Engine::Current();
    GameObject* go = e.CreateObject("Fade");
    // The object has to outlive the scene change, because its own Update does the uncovering
    // afterwards.
    e.DontDestroyOnLoad(go);
    auto* img = go->AddComponent<Image>();
    img->rect = UiRect{540, 960, 100000, 100000};
    img->order = 100000;  // over everything
    color.a = 0;
    img->color = color;
    auto* f = go->AddComponent<SceneFade>();
    f->target = scene;
    f->multiplier = multiplier;
    f->overlay = img;
    g_fade = f;
    if (Trace::Active()) Trace::Emit("fade", {{"scene", scene}});
}

void SceneFade::Update() {
    if (!fadingIn) {
        // The multiplier is alpha per second: at 2, going from 0 to 1 takes half a second.
        alpha = std::min(1.f, alpha + multiplier * Time::deltaTime);
        if (alpha >= 1.f) {
            fadingIn = true;
            Engine::Current().LoadScene(target);
        }
    } else {
        alpha = std::max(0.f, alpha - multiplier * Time::deltaTime);
        if (alpha <= 0.f) {
            if (g_fade == this) g_fade = nullptr;
            Engine::Current().Destroy(gameObject());
        }
    }
    overlay->color.a = alpha;
}

void SceneFade::OnDestroy() {
    // Also covers an object destroyed mid-fade; otherwise Busy would stay true and later fades be
    // ignored.
    if (g_fade == this) g_fade = nullptr;
}

}  // namespace tb
