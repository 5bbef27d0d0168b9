#include "scenes/KeeperRig.h"

#include "match/keeper/GoalKeeper.h"

namespace tb {

GameObject* BuildKeeper(Engine& e) {
    GameObject* keeper = e.CreateObject("GoalKeeper");
    keeper->AddComponent<GoalKeeper>();
    return keeper;
}

}  // namespace tb
