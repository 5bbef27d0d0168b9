#pragma once
// The level run around the turns.
#include <vector>

#include "platform/core/Engine.h"

namespace tb {

class LevelManager : public Component {
public:
    int CurrentLevel = 1;
    // One container per level; its children, in order, are the ball spots of that level's goals.
    std::vector<GameObject*> BallSpawnPoints;

    void Awake() override;
    void LevelFailed();
};

}  // namespace tb
