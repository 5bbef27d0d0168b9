#pragma once
// What the menus' operations share: the button click, the ad controller when there is one, and the one fade
// the whole game uses.
#include <string>

#include "platform/ads/AdService.h"
#include "platform/core/Engine.h"
#include "platform/render/Fade.h"
#include "shell/SoundController.h"

namespace tb::shell {

inline constexpr Color kFadeColor{0, 0, 0, 1};
inline constexpr float kFadeSpeed = 10;

inline void FadeTo(const std::string& scene) { SceneFade::FadeAndLoad(scene, kFadeColor, kFadeSpeed); }

inline void ButtonClick() {
    if (auto* s = Engine::Current().FindObjectOfType<SoundController>()) s->ButtonSoundClip();
}

inline AdService* Ads() { return AdService::Instance; }

}  // namespace tb::shell
