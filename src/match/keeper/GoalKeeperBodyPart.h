#pragma once
// On each collider of the keeper's body: hands the part's contacts to the keeper on the rig's root, as a
// body whose colliders sit on its bones feels every touch as one, and makes the ball come off the body.
#include "platform/core/Engine.h"

namespace tb {

class GoalKeeperBodyPart : public Component {
public:
    Component* _keeper = nullptr;  // the component that receives the contacts; the root's GoalKeeper if unset
    // Share of the ball's speed into the body that it keeps, reversed, when it meets the body. The body's
    // parts are moved by the animation from one physics step to the next, so the contact solver alone would
    // let a ball that a hand jumps onto roll over it.
    float _parry = 0.45f;

    void Start() override;
    void OnCollisionEnter(const Collision& collision) override;
};

}  // namespace tb
