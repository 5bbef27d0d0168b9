#pragma once
// On each collider of the keeper's body: hands the part's contacts to the keeper on the rig's root, as a
// body whose colliders sit on its bones feels every touch as one, and sends the ball off the body away from
// the goal mouth: a hand parries it wide and back, the body blocks it back into the field. Only a ball that
// the glove of a stretched arm meets at its very edge is merely tipped wide, and may still go in.
#include "platform/core/Engine.h"

namespace tb {

class GoalKeeperBodyPart : public Component {
public:
    Component* _keeper = nullptr;  // the component that receives the contacts; the root's GoalKeeper if unset
    // A glove: parries rather than blocks, and can be beaten at its edge.
    bool _hand = false;
    // Radius of the part around its centre, for telling a glancing touch of a glove from a firm one.
    float _radius = 0.1f;
    // Share of the ball's pace it keeps when the body turns it away.
    float _parry = 0.35f;
    // Off-centre contact (0 dead centre, 1 the touching edge) beyond which a glove only brushes the ball.
    float _edge = 0.9f;
    // Off-centre contact beyond which the glove swept across the ball's line rather than met it.
    float _brush = 1.4f;
    // Sideways distance of the ball from the keeper within which a glove always meets it firmly.
    float _stretch = 1.0f;

    void Start() override;
    void OnCollisionEnter(const Collision& collision) override;

    // The ball's velocity after this part meets a ball at `ball` moving at `v` toward the goal (+z); `keeperX`
    // is the keeper's x, which says which way is wide.
    Vector3 Deflect(const Vector3& ball, const Vector3& v, float keeperX) const;
    // Whether this part meets such a ball with a fingertip only (a glove of a stretched arm, at its edge).
    bool Fingertip(const Vector3& ball, const Vector3& v, float keeperX) const;
    // How far off this part's centre the line of a ball at `ball` moving at `v` runs: 0 dead centre, 1 the
    // touching edge.
    float OffCentre(const Vector3& ball, const Vector3& v) const;
};

}  // namespace tb
