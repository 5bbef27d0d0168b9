/*
 * Shows one of two cameras and fades keeper, net and wall to match the view.
 */
#include "match/setpiece/CameraSwitching.h"

#include "match/setpiece/Wall.h"

namespace tb {

void CameraSwitching::Awake() { share = this; }

void CameraSwitching::OnDestroy() {
    if (share == this) share = nullptr;
}

void CameraSwitching::SetIsFront(bool value) {
    _isFront = value;
    if (_cameraFront) _cameraFront->SetActive(value);
    if (_cameraBack) _cameraBack->SetActive(!value);
    // This material also changes shader, since alpha 0.4 only shows with a blending one.
    if (_matGK3) _matGK3->shader = value ? "Diffuse" : "Transparent/Diffuse";
    const float alpha = value ? 1.0f : 0.4f;
    for (auto& m : {_matGK1, _matGK2, _matGK3, _matNetGoal})
        if (m) m->color.a = alpha;
    if (Wall::share) Wall::share->setWallAlpha(value);
}

}  // namespace tb
