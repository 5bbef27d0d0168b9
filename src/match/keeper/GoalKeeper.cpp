#include "match/keeper/GoalKeeper.h"

namespace tb {

void GoalKeeper::Awake() { share = this; }

void GoalKeeper::OnDestroy() {
    if (share == this) share = nullptr;
}

void GoalKeeper::reset() { _isTouchedTheBall = 0; }

}  // namespace tb
