#pragma once
// Watches the ball from each shot and decides, once, goal or no goal and the scoring area; shows the goal
// icon and flashes the high-score areas after a goal.
#include <memory>

#include "match/goal/Area.h"
#include "platform/core/Engine.h"
#include "platform/render/Render.h"

namespace tb {

class GoalDetermine : public Component {
public:
    static inline GoalDetermine* share = nullptr;
    // Starts without handlers; raised only when it has at least one.
    static inline GoalEvent EventFinishShoot;

    GameObject* _prefabGoalSuccess = nullptr;
    bool _goalCheck = false;
    Transform* _ball = nullptr;
    Transform* _pointLeft = nullptr;
    Transform* _pointRight = nullptr;
    Transform* _pointUp = nullptr;
    Transform* _pointDown = nullptr;
    Transform* _pointBack = nullptr;
    Renderer* _areaTop = nullptr;
    Renderer* _areaCornerLeft = nullptr;
    Renderer* _areaCornerRight = nullptr;
    Renderer* _areaLeft = nullptr;
    Renderer* _areaRight = nullptr;
    Renderer* _effectTop = nullptr;
    Renderer* _effectLeft = nullptr;
    Renderer* _effectCornerLeft = nullptr;
    Renderer* _effectCornerRight = nullptr;
    Renderer* _effectRight = nullptr;
    Transform* _poleLeft = nullptr;
    Transform* _poleRight = nullptr;
    std::shared_ptr<Material> _matCenter;
    std::shared_ptr<Texture> _centerNormal;
    std::shared_ptr<Texture> _centerCritical;
    Area _poleArea = Area::None;
    Vector3 _contactPointWithPole{0.f};
    Vector3 _posPrev{0.f};
    Vector3 _posCur{0.f};
    float _count1 = 0;
    float _count2 = 0;
    float _count3 = 0;
    // The keeper got to the ball in this shot; a ball he has stopped ends the shot soon, not after a long roll.
    bool keeperTouched_ = false;
    float keeperHeld_ = 0;
    // The keeper, the wall or a hurdle got in the ball's way in this shot, and for how long (game time) the
    // ball has since been one that can no longer go in.
    bool blocked_ = false;
    float deadFor_ = 0;
    float _distance = 0;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void eventShoot();
    void hitPole(Area poleArea, const Vector3& contactPoint);
    void reset();
    void setGoalSuccesIcon(Area area, const Vector3& position);
    void flashingHighScoreAreas();
    void onUpdateColor(float val);
    void complete1();
    void animationFinished();
    void onUpdateFlashing(float val);
    void completeFlashing();

    // Whether a ball at `p` moving with `v`, in front of the goal line, can still cross it inside the goal
    // mouth: it comes on toward the line, and on its present course (under gravity, ignoring bounces) it
    // reaches the line between the posts and under the bar. A stopped ball cannot.
    bool CanStillGoIn(const Vector3& p, const Vector3& v) const;

private:
    void Decide(bool isGoal, const Vector3& p);
    static void SetAlpha(const std::shared_ptr<Material>& m, const char* property, float alpha);
};

}  // namespace tb
