#include "match/keeper/GoalKeeperBodyPart.h"

#include <algorithm>

#include "match/keeper/GoalKeeper.h"
#include "platform/physics/Physics.h"

namespace tb {

void GoalKeeperBodyPart::Start() {
    if (_keeper) return;
    for (GameObject* g = gameObject(); g && !_keeper; g = g->parent()) _keeper = g->GetComponent<GoalKeeper>();
}

void GoalKeeperBodyPart::OnCollisionEnter(const Collision& collision) {
    if (collision.gameObject && collision.gameObject->tag == "Ball") {
        if (auto* ball = collision.gameObject->GetComponent<Rigidbody>(); ball && !collision.contacts.empty()) {
            // The normal from the contact point out to the ball's centre. A ball that a moving part has
            // swallowed within one step sits past the point: it is turned back the way it came.
            Vector3 n = Normalized(ball->position() - collision.contacts[0].point);
            auto* gk = dynamic_cast<GoalKeeper*>(_keeper);
            const Vector3 v = gk ? gk->BallVelocityBeforeStep() : ball->velocity();
            float into = glm::dot(v, n);
            if (into > 0) {
                n = -n;
                into = -into;
            }
            if (glm::length(n) > 0 && into < 0) {
                Vector3 out = v - (1 + _parry) * into * n;
                // A hand or body in the way takes the ball's pace toward the goal: it drops, or goes wide or back.
                out.z = std::min(out.z, 0.f);
                ball->SetVelocity(out);
            }
        }
    }
    if (_keeper && _keeper->isActiveAndEnabled() && _keeper->gameObject() != gameObject()) _keeper->OnCollisionEnter(collision);
}

}  // namespace tb
