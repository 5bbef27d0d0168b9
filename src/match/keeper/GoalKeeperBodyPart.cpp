#include "match/keeper/GoalKeeperBodyPart.h"

#include <algorithm>
#include <cmath>

#include "match/keeper/GoalKeeper.h"
#include "platform/physics/Physics.h"

namespace tb {

void GoalKeeperBodyPart::Start() {
    if (_keeper) return;
    for (GameObject* g = gameObject(); g && !_keeper; g = g->parent()) _keeper = g->GetComponent<GoalKeeper>();
}

Vector3 GoalKeeperBodyPart::Deflect(const Vector3& ball, const Vector3& v, float keeperX) const {
    const float speed = glm::length(v);
    const Vector3 centre = transform().position();
    // Wide is the side of the keeper the ball is on (a ball dead on him goes to the side it leans to).
    const float off = ball.x - keeperX;
    const float side = std::fabs(off) > 0.02f ? (off > 0 ? 1.f : -1.f) : (v.x >= 0 ? 1.f : -1.f);
    if (_hand && speed > 0) {
        // How far off the glove's centre the ball's line runs, across its course.
        const Vector3 dir = v / speed;
        Vector3 rel = ball - centre;
        rel -= glm::dot(rel, dir) * dir;
        const float reach = glm::length(rel) / (_radius + 0.11f);
        if (reach > _edge) {
            // A fingertip: the ball brushes past, a little wider and slower, still going on.
            return Vector3(v.x + side * 0.08f * speed, v.y, v.z * 0.75f);
        }
        // A firm hand: pushed wide and back out, with a little lift.
        return Vector3(side * (0.25f + 0.1f * reach) * speed, std::max(v.y * 0.3f, 0.6f), -_parry * std::max(v.z, 0.f) - 1.f);
    }
    // The body: the ball bounces back into the field, a little to its side.
    return Vector3(v.x * 0.2f + side * 0.1f * speed, std::fabs(v.y) * 0.2f + 0.8f, -_parry * std::max(v.z, 0.f) - 0.5f);
}

void GoalKeeperBodyPart::OnCollisionEnter(const Collision& collision) {
    if (collision.gameObject && collision.gameObject->tag == "Ball") {
        if (auto* ball = collision.gameObject->GetComponent<Rigidbody>()) {
            auto* gk = dynamic_cast<GoalKeeper*>(_keeper);
            const Vector3 v = gk ? gk->BallVelocityBeforeStep() : ball->velocity();
            // Only the ball's first meeting with the keeper in a shot is turned: after that it is already on
            // its way out, and later touches (it bouncing off a leg as it drops) are left to the contacts.
            const bool first = !gk || gk->_isTouchedTheBall == 1;
            if (first && v.z > 0.5f) {
                const float keeperX = _keeper ? _keeper->transform().position().x : 0.f;
                ball->SetVelocity(Deflect(ball->position(), v, keeperX));
            }
        }
    }
    if (_keeper && _keeper->isActiveAndEnabled() && _keeper->gameObject() != gameObject()) _keeper->OnCollisionEnter(collision);
}

}  // namespace tb
