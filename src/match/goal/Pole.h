#pragma once
// On each goal post: reports the ball's contacts with the post to the goal judge.
#include "match/goal/Area.h"
#include "platform/core/Engine.h"

namespace tb {

class Pole : public Component {
public:
    // The ball struck a post or the bar (a phone buzzes); raised only when it has a handler.
    static inline Event<> EventBallHit;

    Area _myPole = Area::None;
    void OnCollisionEnter(const Collision& collision) override;
};

}  // namespace tb
