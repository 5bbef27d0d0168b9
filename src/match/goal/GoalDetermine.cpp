/*
 * Follows the ball after a shot and judges the shot as a goal or a miss. Kick's shoot event arms
 * the check and clears the timers, Update compares the ball with the goal's marker points, and
 * Decide disarms the check and raises EventFinishShoot. Several timers, in seconds of game time,
 * end shots that went wide, turned back, were held or can no longer go in. After a goal, an icon
 * and flashing areas are animated by tweens that call back the methods registered by name in
 * Awake.
 */
#include "match/goal/GoalDetermine.h"

#include "match/keeper/GoalKeeper.h"
#include "match/level/GameManager.h"
#include "match/setpiece/SlowMotion.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/tween/Tween.h"

namespace tb {

const char* AreaName(Area a) {
    switch (a) {
        case Area::Top: return "Top";
        case Area::Left: return "Left";
        case Area::Right: return "Right";
        case Area::Normal: return "Normal";
        case Area::CornerLeft: return "CornerLeft";
        case Area::CornerRight: return "CornerRight";
        case Area::None: return "None";
    }
    return "None";
}

void GoalDetermine::Awake() {
    share = this;
    if (_prefabGoalSuccess) _prefabGoalSuccess->SetActive(false);
    // The tweens below find their callbacks by these strings, so a renamed method needs the same
    // name here and where the tween is set up.
    RegisterMethod("onUpdateColor", std::function<void(float)>([this](float v) { onUpdateColor(v); }));
    RegisterMethod("complete1", [this] { complete1(); });
    RegisterMethod("animationFinished", [this] { animationFinished(); });
    RegisterMethod("onUpdateFlashing", std::function<void(float)>([this](float v) { onUpdateFlashing(v); }));
    RegisterMethod("completeFlashing", [this] { completeFlashing(); });
}

void GoalDetermine::Start() {
    // Update does nothing while the ball is unset, so without a Kick at this point no shot is
    // judged.
    if (Kick::share && Kick::share->_ball) _ball = &Kick::share->_ball->transform();
    Kick::EventShoot.Add(this, "eventShoot", [this] { eventShoot(); });
    // A keeper's touch sets both flags: one shortens the wait for a ball going away and allows the
    // held-ball test, the other starts the test for a dead ball. A wall or an obstacle sets just
    // the second.
    GoalKeeper::EventBallHitGK.Add(this, "keeperTouched", [this] { keeperTouched_ = blocked_ = true; });
    Kick::EventOnCollisionEnter.Add(this, "blocked", [this](const Collision& c) {
        if (c.tag == "Wall" || c.tag == "Obstacle") blocked_ = true;
    });
}

void GoalDetermine::OnDestroy() {
    Kick::EventShoot.Remove(this, "eventShoot");
    GoalKeeper::EventBallHitGK.Remove(this, "keeperTouched");
    Kick::EventOnCollisionEnter.Remove(this, "blocked");
    if (share == this) share = nullptr;
}

void GoalDetermine::eventShoot() {
    _count1 = _count2 = _count3 = 0;
    _goalCheck = true;
    // Both positions start at the ball, so the first Update measures its movement from where it
    // was struck.
    _posPrev = _posCur = _ball ? _ball->position() : Vector3(0.f);
    _poleArea = Area::None;
    keeperTouched_ = false;
    keeperHeld_ = 0;
    blocked_ = false;
    deadFor_ = 0;
}

void GoalDetermine::hitPole(Area poleArea, const Vector3& contactPoint) {
    // Contacts outside a judged shot are ignored. Of several during one shot, the last is kept.
    if (!_goalCheck) return;
    _contactPointWithPole = contactPoint;
    _poleArea = poleArea;
}

// Drops the shot without raising the event, so a ball moved for the next kick is not judged as
// part of the old one.
void GoalDetermine::reset() { _goalCheck = false; }

void GoalDetermine::Update() {
    if (!_goalCheck || !_ball) return;
    const float dt = Time::deltaTime;
    _posPrev = _posCur;
    _posCur = _ball->position();
    const Vector3 p = _posCur, q = _posPrev;
    // The goal lies towards larger z: _pointDown marks the line and _pointBack the depth behind
    // it.
    if (p.z >= _pointDown->position().z) {
        // The centre of the ball has to be inside the box between posts, ground, bar and back;
        // touching a limit is not enough.
        if (p.z <= _pointBack->position().z && _pointLeft->position().x < p.x && p.x < _pointRight->position().x &&
            0 < p.y && p.y < _pointUp->position().y) {
            Decide(true, p);
            return;
        }
        // Past the line but outside the box, the ball has one second in total to come in. This
        // timer is not cleared if the ball returns in front of the line.
        _count1 += dt;
        if (_count1 > 1) Decide(false, p);
        return;
    }
    // A blocked ball that can no longer go in ends the shot half a second later, as a referee sees it: the
    // slow motion ends with it, so that half second is real time too. One that can still go in runs on.
    if (blocked_) {
        const Vector3 v = Kick::share && Kick::share->_ball ? Kick::share->_ball->velocity() : Vector3(0.f);
        if (CanStillGoIn(p, v)) {
            // A deflection that makes a goal possible again starts the half second afresh.
            deadFor_ = 0;
        } else {
            // Asked for at the start of a dead spell, while the timer is still zero.
            if (deadFor_ == 0 && SlowMotion::share) SlowMotion::share->skip();
            deadFor_ += dt;
            if (deadFor_ > 0.5f) {
                Decide(false, p);
                return;
            }
        }
    }
    // Equal z counts too, so a ball lying still or rolling parallel to the line is ended by this
    // timer.
    if (p.z <= q.z) {
        // Going away from the goal: a miss after a second, a save after half a second once the keeper has
        // parried it (a parried ball flies on and must not hold the next turn back).
        _count2 += dt;
        if (_count2 > (keeperTouched_ ? 0.5f : 1.f)) Decide(false, p);
        return;
    }
    // Any movement towards the goal clears the timer, so the wait has to be uninterrupted.
    _count2 = 0;
    Vector3 v = Kick::share && Kick::share->_ball ? Kick::share->_ball->velocity() : Vector3(0.f);
    // The squared speed, which saves a root: the 2.25 below means 1.5 units a second.
    float s = glm::dot(v, v);
    // A ball the keeper has stopped (in his hands, or dead at his feet) is a save as soon as it has stayed
    // slow for half a second; it no longer rolls on for seconds before the next turn.
    if (keeperTouched_ && s < 2.25f && v.z < 0.5f) {
        keeperHeld_ += dt;
        if (keeperHeld_ > 0.5f) {
            Decide(false, p);
            return;
        }
    } else {
        keeperHeld_ = 0;
    }
    // The sideways distance from the centre allowed at this speed. At speed 1 the square is 1 and
    // the limit 4, so a ball at x = 6 and moving outwards is timed; at speed 5 the limit is 10 and
    // it is left alone.
    float T = s < 0.3f ? 0.f : (s < 2.f ? 4.f : 10.f);
    _distance = T;
    if (std::fabs(p.x) <= T) {
        _count3 = 0;
    } else if (std::fabs(p.x) > std::fabs(q.x) || s < 0.3f) {
        // A nearly stopped ball has a limit of 0, so it is timed wherever it lies off the centre,
        // even if it drifts inwards.
        _count3 += dt;
        if (_count3 > 1) Decide(false, p);
    } else {
        _count3 = 0;
    }
}

// Predicts where the ball crosses the line from its present velocity and gravity, leaving out
// bounces, drag and spin. Update calls it for a blocked ball in front of the line.
bool GoalDetermine::CanStillGoIn(const Vector3& p, const Vector3& v) const {
    constexpr float kBall = 0.11f;  // the ball's radius: a ball touching the line or a post may still go in
    constexpr float kGravity = 9.81f;
    if (glm::dot(v, v) < 0.3f) return false;
    const float lineZ = _pointDown->position().z;
    // The opening is widened by the radius, which favours letting the shot run on when it is
    // close.
    const float left = _pointLeft->position().x - kBall, right = _pointRight->position().x + kBall;
    const float bar = _pointUp->position().y + kBall;
    const float toLine = lineZ - p.z;
    // Right on the line between the posts: the slightest push takes it in.
    if (toLine < kBall && p.x > left && p.x < right && p.y < bar) return v.z > 0;
    // Besides ruling out a ball that is not approaching, this keeps the division below away from
    // zero.
    if (v.z <= 0.05f) return false;
    // From 5 units out at v.z = 10 the ball needs 0.5 s and falls about 1.23 on the way. Starting
    // at y = 1 with v.y = 3 it arrives at about 1.27.
    const float t = toLine / v.z;
    const float x = p.x + v.x * t;
    const float y = p.y + v.y * t - 0.5f * kGravity * t * t;
    // The height has no lower limit: a ball that would meet the ground first may still bounce or
    // roll in.
    return x > left && x < right && y < bar;
}

void GoalDetermine::Decide(bool isGoal, const Vector3& p) {
    // Disarmed before the event is raised, so a handler that arms a new shot is not undone when it
    // returns.
    _goalCheck = false;
    if (!isGoal) {
        if (!EventFinishShoot.Empty()) EventFinishShoot.Raise(false, Area::None);
        return;
    }
    _count1 = 0;
    Area area = Area::Normal;
    Vector3 iconPos = p;
    if (_poleArea != Area::None) {
        // A ball that touched the frame on its way in counts as a corner, which DailyRun pays at
        // the top-corner rate, and the icon goes to the point of contact.
        area = Area::CornerLeft;
        iconPos = _contactPointWithPole;
    } else {
        // The first zone containing the ball wins, so the order decides where zones overlap.
        // Outside them the area stays Normal.
        const std::pair<Renderer*, Area> zones[] = {{_areaTop, Area::Top},
                                                    {_areaLeft, Area::Left},
                                                    {_areaRight, Area::Right},
                                                    {_areaCornerLeft, Area::CornerLeft},
                                                    {_areaCornerRight, Area::CornerRight}};
        for (auto& [r, a] : zones)
            if (r && r->bounds().Contains(p)) {
                area = a;
                break;
            }
    }
    Debug::Log("Goal");
    if (auto* gm = Engine::Current().FindObjectOfType<GameManager>()) gm->Goal();
    setGoalSuccesIcon(area, iconPos);
    if (!EventFinishShoot.Empty()) EventFinishShoot.Raise(true, area);
}

void GoalDetermine::SetAlpha(const std::shared_ptr<Material>& m, const char* property, float alpha) {
    if (!m) return;
    // The colour is read back first so that just its alpha changes.
    Color c = m->GetColor(property);
    c.a = alpha;
    m->SetColor(property, c);
}

// Growth and fading run side by side: the scale goes from 0.6 to 0.9 in one second, while the
// alpha rises from 0.5 to 1 in the first half and complete1 takes it to 0 in the second. The icon
// is invisible by the time animationFinished hides it.
void GoalDetermine::setGoalSuccesIcon(Area area, const Vector3& position) {
    if (!_prefabGoalSuccess) return;
    _prefabGoalSuccess->SetActive(true);
    _prefabGoalSuccess->transform.SetPosition(position);
    if (_matCenter)
        _matCenter->mainTexture = (area == Area::Normal || area == Area::None) ? _centerNormal : _centerCritical;
    // The previous goal's tween left the icon at its larger size.
    _prefabGoalSuccess->transform.SetLocalScale(Vector3(0.6f, 0.6f, 1.f));
    auto* tweens = TweenSystem::Current();
    if (tweens) {
        TweenParams scale;
        scale.time = 1.0f;
        scale.ease = Ease::Linear;
        scale.loops = 1;
        scale.oncomplete = "animationFinished";
        // This tween runs on the icon, but its callback is registered on this object, so the
        // target has to be named. The value tweens run on this object already.
        scale.callbackTarget = gameObject();
        tweens->ScaleTo(_prefabGoalSuccess, Vector3(0.9f, 0.9f, 1.f), scale);
    }
    if (auto* r = _prefabGoalSuccess->GetComponent<Renderer>()) SetAlpha(r->sharedMaterial, "_TintColor", 0.5f);
    if (tweens) {
        TweenParams fade;
        fade.time = 0.5f;
        fade.ease = Ease::EaseInCubic;
        fade.onupdate = "onUpdateColor";
        fade.oncomplete = "complete1";
        tweens->ValueTo(gameObject(), 0.5f, 1.0f, fade);
    }
    flashingHighScoreAreas();
}

void GoalDetermine::onUpdateColor(float val) {
    if (!_prefabGoalSuccess) return;
    if (auto* r = _prefabGoalSuccess->GetComponent<Renderer>()) SetAlpha(r->sharedMaterial, "_TintColor", val);
}

void GoalDetermine::complete1() {
    auto* tweens = TweenSystem::Current();
    if (!tweens) return;
    TweenParams fade;
    fade.time = 0.5f;
    fade.ease = Ease::EaseOutCubic;
    fade.onupdate = "onUpdateColor";
    // No completion callback is needed, as the scale tween started with the first fade hides the
    // icon.
    tweens->ValueTo(gameObject(), 1.0f, 0.0f, fade);
}

void GoalDetermine::animationFinished() {
    if (_prefabGoalSuccess) _prefabGoalSuccess->SetActive(false);
}

void GoalDetermine::flashingHighScoreAreas() {
    for (Renderer* r : {_effectTop, _effectLeft, _effectRight, _effectCornerLeft, _effectCornerRight})
        if (r) r->SetEnabled(true);
    constexpr float kFlash = 50.f / 255.f;
    if (_effectTop) SetAlpha(_effectTop->sharedMaterial, "_TintColor", kFlash);
    if (_effectCornerLeft) SetAlpha(_effectCornerLeft->sharedMaterial, "_TintColor", kFlash);
    if (auto* tweens = TweenSystem::Current()) {
        TweenParams p;
        p.time = 1.5f;
        p.delay = 0.5f;
        p.ease = Ease::Linear;
        p.onupdate = "onUpdateFlashing";
        p.oncomplete = "completeFlashing";
        // Half a second of delay and 1.5 s of fading, so completeFlashing switches the areas off
        // about two seconds after the goal.
        tweens->ValueTo(gameObject(), kFlash, 0.f, p);
    }
}

// Runs during the linear fade: halfway through, val is about 0.098, half of the starting 50 / 255.
void GoalDetermine::onUpdateFlashing(float val) {
    if (_effectTop) SetAlpha(_effectTop->sharedMaterial, "_TintColor", val);
    if (_effectCornerLeft) SetAlpha(_effectCornerLeft->sharedMaterial, "_TintColor", 50.f / 255.f);
}

// Disables the same five renderers that flashingHighScoreAreas enabled; the two lists have to stay
// alike or an area would remain lit.
void GoalDetermine::completeFlashing() {
    for (Renderer* r : {_effectTop, _effectLeft, _effectRight, _effectCornerLeft, _effectCornerRight})
        if (r) r->SetEnabled(false);
}

}  // namespace tb
