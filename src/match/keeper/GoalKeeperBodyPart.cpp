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

float GoalKeeperBodyPart::OffCentre(const Vector3& ball, const Vector3& v) const {
    const float speed = glm::length(v);
    if (speed <= 0) return 0;
    // How far off the part's centre the ball's line runs, across its course.
    const Vector3 dir = v / speed;
    Vector3 rel = ball - transform().position();
    rel -= glm::dot(rel, dir) * dir;
    return glm::length(rel) / (_radius + 0.11f);
}

bool GoalKeeperBodyPart::Fingertip(const Vector3& ball, const Vector3& v, float keeperX) const {
    // A ball at him is met by the whole hand, however the glove stands: only a stretched arm tips.
    return _hand && std::fabs(ball.x - keeperX) >= _stretch && OffCentre(ball, v) > _edge;
}

Vector3 GoalKeeperBodyPart::Deflect(const Vector3& ball, const Vector3& v, float keeperX) const {
    const float speed = glm::length(v);
    // Wide is the side of the keeper the ball is on (a ball dead on him goes to the side it leans to).
    const float off = ball.x - keeperX;
    const float side = std::fabs(off) > 0.02f ? (off > 0 ? 1.f : -1.f) : (v.x >= 0 ? 1.f : -1.f);
    if (Fingertip(ball, v, keeperX)) {
        // A fingertip at the end of his stretch: the ball is tipped wide and loses most of its pace toward
        // the goal, which turns a ball bound for the corner round the post. A glove that only caught the
        // ball as it swept across (its line passes outside the glove) brushes it: wider and slower, but a
        // ball well inside the post goes on in.
        if (OffCentre(ball, v) > _brush) return Vector3(v.x + side * 0.2f * speed, v.y, v.z * 0.5f);
        return Vector3(v.x + side * 0.5f * speed, v.y + 0.05f * speed, v.z * 0.15f);
    }
    if (_hand && speed > 0) {
        // A firm hand: pushed wide and back out, with a little lift.
        const float reach = OffCentre(ball, v);
        return Vector3(side * (0.25f + 0.1f * reach) * speed, std::max(v.y * 0.3f, 0.6f),
                       -_parry * std::max(v.z, 0.f) - 1.f);
    }
    // The body: the ball bounces back into the field, a little to its side.
    return Vector3(v.x * 0.2f + side * 0.1f * speed, std::fabs(v.y) * 0.2f + 0.8f, -_parry * std::max(v.z, 0.f) - 0.5f);
}

void GoalKeeperBodyPart::OnCollisionEnter(const Collision& collision) {
    if (collision.gameObject && collision.gameObject->tag == "Ball") {
        if (auto* ball = collision.gameObject->GetComponent<Rigidbody>()) {
            auto* gk = dynamic_cast<GoalKeeper*>(_keeper);
            const Vector3 v = gk ? gk->BallVelocityBeforeStep() : ball->velocity();
            // A ball still on its way to the goal is turned by the first firm touch of the shot: after that it
            // is on its way out, and later touches (it bouncing off a leg as it drops) are left to the contacts.
            // A fingertip only tips it, so a hand or the body behind it still keeps it out.
            if (!(gk && gk->_ballTurned) && v.z > 0.5f) {
                const float keeperX = _keeper ? _keeper->transform().position().x : 0.f;
                if (gk && !Fingertip(ball->position(), v, keeperX)) gk->_ballTurned = true;
                ball->SetVelocity(Deflect(ball->position(), v, keeperX));
            }
        }
    }
    if (_keeper && _keeper->isActiveAndEnabled() && _keeper->gameObject() != gameObject())
        _keeper->OnCollisionEnter(collision);
}

}  // namespace tb
