#pragma once
// The computer shooter: the ball's shot controller that can also shoot by itself. For a computer shot it
// plans a curved path from the ball to a point of the goal mouth (a quadratic Bezier curve whose heights come
// from a table by distance) and steers the ball along it frame by frame; while the computer keeps goal and the
// player shoots, every frame goes to the player's swipe handling.
#include <vector>

#include "match/setpiece/DataShootAI.h"
#include "match/setpiece/Direction.h"
#include "match/shot/Kick.h"
#include "platform/tween/Tween.h"

namespace tb {

class MyMultiSelection;

class AI_Kicking : public Kick {
public:
    static inline AI_Kicking* shareAI = nullptr;
    static inline Event<float> EventChangeCurveRange = Event<float>::WithEmptyHandler();

    std::vector<Vector3> _ballPath;  // world points, from the goal end toward the ball
    int _index = 0;
    bool _isShootByAI = false;
    MyMultiSelection* _multiSelection = nullptr;
    float _remainTimeToNextPointZ = 0;
    float yVelocityTarget = 0;
    float _maxLeft = -3.5f;
    float _maxRight = 3.5f;
    float _curveLevel = 0;
    float _difficulty = 0.5f;
    bool willBeShootByUser = true;
    // Two players on one device: a person swipes every shot, whoever keeps goal.
    bool _personAgainstPerson = false;
    Direction _shootDirection = Direction::Both;
    Ease easeType = Ease::EaseInOutCubic;
    // Normalised distance (|z| 16.5 to 32 as 0 to 1) to the factor on the curve limit near a post.
    AnimationCurve _animationCurve = AnimationCurve::EaseInOut(0.f, 0.3f, 1.f, 1.f);
    std::vector<DataShootAI> dataShootAI;
    // The control points of the last plan: on the goal line, the middle point, the ball.
    std::vector<Vector3> _controlPoints;
    // Room kept under the crossbar (of the goal judge's mouth) for the end height of a plan: the ball's
    // radius and the drop of the free flight from the release point.
    float _mouthTopMargin = 0.2f;

    AI_Kicking();
    ~AI_Kicking() override;

    void Awake() override;
    void Start() override;
    void goalEvent(bool isGoal, Area area) override;
    void Update() override;
    void reset() override;
    void reset(float x, float z) override;

    void shoot();
    void shoot(Direction shootDirection, float curveLevel, float difficulty);
    std::vector<Vector3> createPath(Direction direction, float curveLevel, float difficulty, Vector3 ballPostion);
    Vector3 findPointInPathAtZ(Ease ease, const std::vector<Vector3>& points, int slide, float z) const;

    // The curve over three control points at `samples` eased parameters from 0 to 1 (sample 0 is the first
    // control point).
    static std::vector<Vector3> SampleCurve(Ease ease, const std::vector<Vector3>& points, int samples);

    // The highest end height of a plan: under the mouth's top when the scene has a goal judge.
    float MouthTop() const;

private:
    void steer();
    void WatchCrossing();
    bool _watchCrossing = false;
    Vector3 _previousBallPosition{0.f};
};

}  // namespace tb
