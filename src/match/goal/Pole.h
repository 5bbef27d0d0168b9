#pragma once
// On each goal post: reports the ball's contacts with the post to the goal judge.
#include "match/goal/Area.h"
#include "platform/core/Engine.h"

namespace tb {

class Pole : public Component {
public:
    Area _myPole = Area::None;
    void OnCollisionEnter(const Collision& collision) override;
};

}  // namespace tb
