#pragma once
// On each collider of the keeper's body: hands the part's contacts to the keeper on the rig's root, as a
// body whose colliders sit on its bones feels every touch as one.
#include "platform/core/Engine.h"

namespace tb {

class GoalKeeperBodyPart : public Component {
public:
    Component* _keeper = nullptr;  // the component that receives the contacts; the root's GoalKeeper if unset
    void Start() override;
    void OnCollisionEnter(const Collision& collision) override;
};

}  // namespace tb
