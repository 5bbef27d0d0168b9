#include "match/goal/Pole.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"

namespace tb {

void Pole::OnCollisionEnter(const Collision& collision) {
    if (collision.tag != "Ball") return;
    Vector3 point = collision.contacts.empty() ? collision.gameObject->transform.position() : collision.contacts[0].point;
    if (GoalDetermine::share) GoalDetermine::share->hitPole(_myPole, point);
    // The sound manager's post cue comes with the duel scene's sound manager.
    if (GoalKeeper::share) GoalKeeper::share->_isTouchedTheBall = 0;
}

}  // namespace tb
