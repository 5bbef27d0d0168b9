#pragma once
// The hint of the very first turn of level 1, on the first play only: a hand swipes up from the ball towards
// the goal and curls in at the end (the finger that moves during the flight bends the ball), again and again
// until the player kicks. The kick marks it done in the store, so it never shows again.
#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb {

class FirstKickHint : public Component {
public:
    Image* Hand = nullptr;       // the hand's picture; its object is shown while the hint runs
    float period = 2.4f;         // seconds of one swipe with its pause
    Vector3 aim{0.9f, 1.5f, 0};  // where the swipe heads, in the world: the goal mouth, right of the keeper

    // Whether the hint is for this play: level 1, nothing scored yet, and never kicked with it before.
    static bool Wanted(int level);

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    bool running() const { return running_; }

private:
    void Kicked();
    void Place(float phase);

    bool running_ = false;
    float clock_ = 0;
};

}  // namespace tb
