#pragma once
// Records the ball through every shot (position, orientation, velocity and spin, frame by frame) up to a
// depth near the goal, and plays it back on request, handing the ball to physics at the last record.
#include <vector>

#include "platform/core/Engine.h"

namespace tb {

struct BallDataRecord {
    Vector3 speed{0.f};
    Vector3 angularSpeed{0.f};
};

class ShootRecord : public Component {
public:
    static inline ShootRecord* share = nullptr;
    bool shouldCapture = false;
    bool shouldReplay = false;
    bool fullRecord = false;
    float ballNearLimit = 1.0f;
    std::vector<BallDataRecord> ballRecordPosRot;
    std::vector<BallDataRecord> ballRecordSpeed;
    Vector3 posBallReplay{0.f};
    int _index = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

    void OnShoot();
    void OnPreparedNextTurn();
};

}  // namespace tb
