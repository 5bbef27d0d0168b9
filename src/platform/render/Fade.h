#pragma once
// The scene-fade facility: fade-and-load. A full-screen overlay of the colour gains `multiplier` x game time
// of opacity per frame; at full opacity the scene is loaded, then the overlay fades back out and goes away.
// One fade at a time: a request while one runs is ignored with a warning.
#include <string>

#include "platform/render/Render.h"
#include "platform/render/Ui.h"

namespace tb {

class SceneFade : public Component {
public:
    static void FadeAndLoad(const std::string& scene, Color color, float multiplier);
    static bool Busy();

    void Update() override;
    void OnDestroy() override;

    std::string target;
    float multiplier = 10;
    float alpha = 0;
    bool fadingIn = false;  // after the load: clearing
    Image* overlay = nullptr;
};

}  // namespace tb
