#pragma once
// The goalkeeper's difficulty levels: a fixed table of fourteen records (0 to 12 computer keepers of rising
// strength, 13 the human-controlled keeper) and the switch that applies one to the keeper, its clone and
// its flying and walking components.
#include <memory>
#include <vector>

#include "match/keeper/LevelGK.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"
#include "platform/core/Event.h"

namespace tb {

class GoalKeeperLevel : public Component {
public:
    static inline GoalKeeperLevel* share = nullptr;
    // (record, level), raised after every successful switch.
    static inline Event<const LevelGK&, int> EventChangeLevel = Event<const LevelGK&, int>::WithEmptyHandler();

    std::vector<LevelGK> _levels;
    std::vector<std::shared_ptr<AnimatorController>> _animatorControllers;
    std::vector<std::shared_ptr<AnimatorController>> _animatorControllerClones;
    Animator* _animator = nullptr;
    Animator* _animatorClone = nullptr;
    int _level = 0;
    int _previousLevel = 0;

    GoalKeeperLevel();
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void setLevel(int level);
    // The record of `level`, or nullptr (with a warning) past the table.
    const LevelGK* getLevelGK(int level) const;
    int getMaxLevel() const { return static_cast<int>(_levels.size()) - 1; }
    void setGKControlByHuman() { setLevel(13); }
    void setGKPreviousLevel() { setLevel(_previousLevel); }
};

}  // namespace tb
