// The menus around the match.
#include "platform/render/Fade.h"
#include "scenes/SceneKit.h"
#include "scenes/Scenes.h"

namespace tb {

void RegisterShellScenes(Engine& engine) {
    // Until the menus are built, "MainMenu" offers a play button and "Loading" starts the match for the
    // stored level.
    engine.RegisterScene("MainMenu", [](Engine& e) {
        GameObject* canvas = e.CreateObject("Canvas");
        kit::Label(e, canvas, "TitleText", {540, 1400, 900, 200}, "TOPBINS", 150);
        kit::MakeButton(e, canvas, "PlayButton", {540, 900, 520, 160}, "PLAY",
                        [] { SceneFade::FadeAndLoad("Loading", Color{0, 0, 0, 1}, 10); });
    });
    engine.RegisterScene("Loading", [](Engine& e) { e.LoadScene("KickScene"); });
}

}  // namespace tb
