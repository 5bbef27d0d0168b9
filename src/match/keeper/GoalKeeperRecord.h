#pragma once
// Records the keeper through every shot (its animation through the controller's own recorder, its position
// and the bones of both arms, frame by frame) and plays the recording back on request.
#include <vector>

#include "match/keeper/ArmSystem.h"
#include "match/keeper/BoneData.h"
#include "platform/anim/Animator.h"
#include "platform/core/Engine.h"

namespace tb {

class GoalKeeperRecord : public Component {
public:
    static inline GoalKeeperRecord* share = nullptr;
    bool shouldCapture = false;
    bool shouldReplay = false;
    Animator* _animatorGK = nullptr;
    std::vector<Vector3> positionGK;
    Transform* _transGK = nullptr;
    ArmSystem armLeft;
    ArmSystem armRight;
    std::vector<BoneData> boneLeftRecord;
    std::vector<BoneData> boneRightRecord;
    std::vector<float> _deltaTimeRecord;
    float _timer = 0;
    int _index = 0;

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void OnDestroy() override;

    void OnShoot();
    void OnPreparedNextTurn();
    void Replay();
    void StopReplay();
    void ApplyBoneRecordedData(const ArmSystem& solver, const BoneData& boneData);

private:
    void ReplayFrame();
    Routine RestartAnimator();
};

}  // namespace tb
