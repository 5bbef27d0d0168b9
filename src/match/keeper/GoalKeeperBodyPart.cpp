#include "match/keeper/GoalKeeperBodyPart.h"

#include "match/keeper/GoalKeeper.h"

namespace tb {

void GoalKeeperBodyPart::Start() {
    if (_keeper) return;
    for (GameObject* g = gameObject(); g && !_keeper; g = g->parent()) _keeper = g->GetComponent<GoalKeeper>();
}

void GoalKeeperBodyPart::OnCollisionEnter(const Collision& collision) {
    if (_keeper && _keeper->isActiveAndEnabled() && _keeper->gameObject() != gameObject()) _keeper->OnCollisionEnter(collision);
}

}  // namespace tb
