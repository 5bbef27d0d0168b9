/*
 * Passes the ball's contact with a piece of the goal frame to the goal judge, the sound and the
 * outside handlers.
 */
#include "match/goal/Pole.h"

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/setpiece/SoundManager.h"

namespace tb {

void Pole::OnCollisionEnter(const Collision& collision) {
    if (collision.tag != "Ball") return;
    Vector3 point =
        collision.contacts.empty() ? collision.gameObject->transform.position() : collision.contacts[0].point;
    if (GoalDetermine::share) GoalDetermine::share->hitPole(_myPole, point);
    if (SoundManager::share) SoundManager::share->playSoundSFX(SOUND_NAME::Ball_Hit_Bar);
    if (!EventBallHit.Empty()) EventBallHit.Raise();
    // Zero means touched: as a factor of the hand weight it stops the keeper's reaching.
    if (GoalKeeper::share) GoalKeeper::share->_isTouchedTheBall = 0;
}

}  // namespace tb
