/*
 * Turns the player's drag into a shot and then into steering of the flying ball. reset places the
 * ball, turns its parent so that the local z axis points at the world origin, and picks the
 * forward speed. Update passes pointer events to mouseMove, which launches the ball once and
 * afterwards bends its course. _isShooting means the turn is open, _isShoot that the ball has been
 * launched. A goal event or a blocking contact closes the turn until the next reset.
 */
#include "match/shot/Kick.h"

#include <cmath>

#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/ShotReplay.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/setpiece/CameraManager.h"
#include "match/shot/BallFlight.h"
#include "platform/core/Format.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/store/Store.h"
#include "shell/StoreKeys.h"

namespace tb {

void Kick::Awake() {
    share = this;
    _cachedTrans = &transform();
    _isShooting = true;
    _ballParent = transform().parent();
    _distanceMaxZ = 30;
    // reset(x, z) invokes the method by this name, so the two strings must match.
    RegisterMethod("enableEffect", [this] { enableEffect(); });
}

void Kick::Start() {
    Debug::Log(gameObject()->name);
    if (CameraManager::share) _mainCam = CameraManager::share->_cameraMainComponent;
    Time::maximumDeltaTime = 0.2f;
    // Gives 125 physics steps per second of game time; SlowMotion counts its window in these steps
    // too.
    Time::fixedDeltaTime = 0.008f;
    orientation = Screen::orientation();
    calculateFactors();
    EventChangeBallLimit.Raise(_ballControlLimit);
    reset();
    if (CameraManager::share) CameraManager::share->reset();
    if (GoalKeeper::share) GoalKeeper::share->reset();
    GoalDetermine::EventFinishShoot.Add(this, "goalEvent", [this](bool isGoal, Area area) { goalEvent(isGoal, area); });
}

void Kick::OnDestroy() {
    GoalDetermine::EventFinishShoot.Remove(this, "goalEvent");
    if (share == this) share = nullptr;
}

// Goal or miss, the turn is over: Update then ignores the pointer and stops holding the forward
// speed.
void Kick::goalEvent(bool, Area) {
    _isShooting = false;
    _canControlBall = false;
}

// Dividing by the screen size makes a drag over the same share of the screen act alike at every
// resolution. minDistance scales as well: 100 pixels at a height of 960, 200 at 1920.
void Kick::calculateFactors() {
    screenHeight = static_cast<float>(Screen::height);
    screenWidth = static_cast<float>(Screen::width);
    factorLeftRight = factorLeftRightConstant / screenWidth;
    factorUp = factorUpConstant / screenHeight;
    factorDown = factorDownConstant / screenHeight;
    minDistance = screenHeight * 100 / 960;
    Debug::Log(std::string("Orientation : ") + OrientationName(orientation) +
               "\t Screen height = " + FormatFloat(screenHeight) + "\t Screen width = " + FormatFloat(screenWidth) +
               "\t factorUp = " + FormatFloat(factorUp) + "\t factorDown = " + FormatFloat(factorDown) +
               "\t factorLeftRight = " + FormatFloat(factorLeftRight) + "\t minDistance = " + FormatFloat(minDistance));
}

// In the shot frame x is sideways, y up and z towards the goal. Without a parent, world axes serve
// instead.
Vector3 Kick::VelocityInShotFrame() const {
    Vector3 v = _ball->velocity();
    return _ballParent ? _ballParent->InverseTransformDirection(v) : v;
}

void Kick::SetVelocityInShotFrame(const Vector3& local) {
    _ball->SetVelocity(_ballParent ? _ballParent->TransformDirection(local) : local);
}

// Gates steering as well as the launch. When the time runs out a flying ball can no longer be
// bent, yet Update still holds its forward speed.
bool Kick::turnLive() {
    if (!_isShooting || !_enableTouch || _isInTutorial) return false;
    if (!levelManager_) levelManager_ = Engine::Current().FindObjectOfType<LevelManager>();
    // An ended level, or one whose clock has run out, takes no more shots.
    if (levelManager_ && (levelManager_->levelEnded() || levelManager_->timeUp())) return false;
    // No shot while a replay of the last one is pending or running.
    if (ShotReplay::Busy()) return false;
    return true;
}

void Kick::Update() {
    if (!_isShooting) {
        _pressed = false;
        return;
    }
    if (turnLive()) {
        // Every pointer event of the frame, in order: a quick swipe within one slow frame is not lost.
        const auto& events = Input::PointerEvents();
        for (const PointerEvent& ev : events) {
            const Vector3 p(ev.pos, 0.f);
            switch (ev.kind) {
                case PointerEvent::Kind::Down: mouseBegin(p); break;
                case PointerEvent::Kind::Move:
                    if (_pressed) mouseMove(p);
                    break;
                case PointerEvent::Kind::Up:
                    // The release position counts as a last move, so a swipe that gets far enough
                    // only at the release still shoots.
                    if (_pressed) mouseMove(p);
                    _pressed = false;
                    mouseEnd();
                    break;
                case PointerEvent::Kind::Cancel: _pressed = false; break;
            }
            // A handler run from mouseMove can close the turn, and the remaining events must not
            // act on it.
            if (!_isShooting) break;
        }
        // A held pointer may report no event; mouseMove ignores a position that has not changed.
        if (events.empty() && _pressed && Input::GetMouseButton(0)) mouseMove(Input::mousePosition());
    } else {
        // A press that began while the turn was not live is never a shot.
        _pressed = false;
    }
    if (_isShoot) {
        if (!gameManager_) gameManager_ = Engine::Current().FindObjectOfType<GameManager>();
        // Called on every frame of the flight while the turn is open, not once per shot.
        if (gameManager_) gameManager_->Shoot();
        Debug::Log("in");
        // The forward speed holds until the ball meets the woodwork; from there it rebounds as a ball does.
        if (!_hitWoodwork) SetVelocityInShotFrame(BallFlight::HoldForwardSpeed(VelocityInShotFrame(), _zVelocity));
    }
}

void Kick::mouseBegin(const Vector3& pos) {
    _pressed = true;
    // All three start at the press, so the first move is not measured from the end of an earlier
    // drag.
    beginPos = _prePos = _curPos = pos;
}

void Kick::mouseEnd() {}

void Kick::mouseMove(const Vector3& pos) {
    if (pos == _curPos) return;
    _prePos = _curPos;
    _curPos = pos;
    // The launch uses the whole drag since the press; steering further down uses only the latest
    // step. A drag that fails one of these tests is not lost, as the next move tries again.
    const Vector3 D = pos - beginPos;
    if (!_isShoot) {
        if (D.y <= 0) return;
        if (glm::length(D) < minDistance) return;
        if (!_mainCam) return;
        RaycastHit hit;
        if (!Physics::Raycast(_mainCam->ScreenPointToRay(_curPos), hit, 100.f)) return;
        _hit = hit;
        // A finger still over the ball gives no direction.
        if (hit.gameObject()->tag == "Ball") return;
        Vector3 P = hit.point;
        P.y = 0;
        Vector3 L = Normalized(_cachedTrans->InverseTransformPoint(P));
        // An aim point level with or behind the ball gives no forward course to it; wait for the finger to
        // pass the ball rather than launching sideways at an unbounded speed.
        if (L.z <= 0) return;
        _isShoot = true;
        // psi is the angle away from straight ahead, so s is the sideways speed that sends the
        // ball through the aim point. For a point 3 to the right and 4 ahead at forward speed 20,
        // s is 20 * 3 / 4 = 15.
        float theta = std::atan2(L.z, L.x);
        float psi = 90 - theta * 57.29578f;
        float s = _zVelocity * std::tan(psi * 0.017453292f);
        SetVelocityInShotFrame(Vector3(s, D.y * factorUp, _zVelocity));
        _ball->SetAngularVelocity(Vector3(0, s, 0));
        // Raised once per turn, with the velocity already set; _isShoot stays true until reset, so
        // later moves go to the steering below.
        EventShoot.Raise();
        return;
    }
    if (!_canControlBall) return;
    // The ball flies from negative z towards 0. With a limit of 5 it can be steered at z -12 but
    // not from -5 on. The flag stays off until reset, so a rebound does not give control back.
    if (!(_ball->position().z < -_ballControlLimit)) {
        _canControlBall = false;
        return;
    }
    Vector3 d = _curPos - _prePos;
    Vector3 v = VelocityInShotFrame();
    // Steering adds to the present speed: a move over a tenth of the screen width adds a tenth of
    // factorLeftRightConstant times factorLeftRightMultiply.
    v.x += factorLeftRight * d.x * factorLeftRightMultiply;
    v.y += d.y > 0 ? factorUp * d.y : factorDown * d.y;
    SetVelocityInShotFrame(v);
    Vector3 w = _ball->angularVelocity();
    w.y += d.x * factorLeftRight;
    _ball->SetAngularVelocity(w);
}

void Kick::FixedUpdate() {
    if (_ballShadow && _ball) {
        Vector3 b = _ball->position();
        // The shadow follows the ball over the ground but stays at one height however high the
        // ball flies.
        _ballShadow->transform.SetPosition(Vector3(b.x, 0.015f, b.z));
    }
}

void Kick::LateUpdate() {
    // The drag factors were computed for the old screen size, for example before the device was
    // turned.
    if (static_cast<float>(Screen::height) != screenHeight) {
        orientation = Screen::orientation();
        calculateFactors();
        if (CameraManager::share) CameraManager::share->reset();
    }
}

void Kick::OnCollisionEnter(const Collision& collision) {
    const std::string& t = collision.tag;
    // The woodwork releases the forward speed but leaves the turn open, so a rebound can still
    // score.
    if (t == "Pole" && _isShoot) _hitWoodwork = true;
    if (t == "Player" || t == "Obstacle" || t == "Net" || t == "Wall") {
        // Closing the turn also stops Update from restoring the full forward speed, which would
        // drive the ball on through what it hit. The net leaves it a third of its speed, 18
        // becoming 6.
        _isShooting = false;
        if (t == "Net" && _ball) _ball->SetVelocity(_ball->velocity() / 3.f);
    }
    EventOnCollisionEnter.Raise(collision);
}

void Kick::enableTouch() { _enableTouch = true; }

void Kick::disableTouch() { StartCoroutine(DisableTouchAtEndOfFrame()); }

// Waiting for the end of the frame lets the current frame's remaining touches still count.
Routine Kick::DisableTouchAtEndOfFrame() {
    co_await WaitForEndOfFrame{};
    _enableTouch = false;
}

void Kick::enableEffect() {
    if (_effect) _effect->time = 1.f;
}

// ---- turn set-up ----

void Kick::reset() {
    // Picks the spot for the next turn. The early returns leave the turn state as it was, so a
    // closed turn stays closed.
    auto* gm = Engine::Current().FindObjectOfType<GameManager>();
    auto* lm = Engine::Current().FindObjectOfType<LevelManager>();
    if (!gm || !lm) return;
    const int L = StoreKeys::CurrentLevel();
    if (L < 1 || L > static_cast<int>(gm->TargetPoint.size()) || L > static_cast<int>(gm->Chances.size())) {
        Debug::LogError("Kick.reset: no level data for CurrentLevel " + std::to_string(L));
        return;
    }
    // The target is reached, so no further ball is set up.
    if (gm->TargetAchieved == gm->TargetPoint[L - 1]) return;
    const int chances = gm->Chances[L - 1];
    if (chances >= 1) {
        gm->GoalKeeperBodyVisibility();
        const int level = lm->CurrentLevel;
        GameObject* container = level >= 1 && level <= static_cast<int>(lm->BallSpawnPoints.size())
                                    ? lm->BallSpawnPoints[level - 1]
                                    : nullptr;
        // TargetAchieved is the child index: at 2 the ball goes to the third spot.
        GameObject* spot = container ? container->Child(static_cast<size_t>(gm->TargetAchieved)) : nullptr;
        if (!spot) {
            Debug::LogError("Kick.reset: level " + std::to_string(level) + " has no ball spot " +
                            std::to_string(gm->TargetAchieved));
            return;
        }
        Vector3 p = spot->transform.position();
        reset(p.x, p.z);
    } else if (chances == 0) {
        if (StoreKeys::TotalEarning() >= 100) gm->GetAnotherChancePanel();
        else lm->Invoke("LevelFailed", 1.f);
    }
}

void Kick::reset(float x, float z) {
    Debug::Log("<color=#c3ff55>Reset Ball Pos, x = " + FormatFloat(x) + ", z = " + FormatFloat(z) + "</color>");
    if (_effect) _effect->time = 0;
    Invoke("enableEffect", 0.1f);
    _ballPostitionX = x;
    // Listeners to the X and Z events run before the ball has moved and must rely on the value
    // passed. EventDidPrepareNewTurn comes last, when position, frame and speed are ready.
    EventChangeBallX.Raise(x);
    _ballPostitionZ = z;
    EventChangeBallZ.Raise(z);
    _isShoot = false;
    _hitWoodwork = false;
    _isShooting = true;
    _canControlBall = true;
    Debug::Log("Reset Ball");
    if (auto* gm = Engine::Current().FindObjectOfType<GameManager>()) gm->ResetBall();
    // Otherwise the last shot's motion would carry the ball off its new spot.
    _ball->SetVelocity(Vector3(0.f));
    _ball->SetAngularVelocity(Vector3(0.f));
    _cachedTrans->SetLocalRotation(Quaternion(1, 0, 0, 0));
    if (_ballParent) {
        // Yaw that points the parent's z axis from the ball's spot to the origin. A spot at (0,
        // -20) gives a = 90 and yaw 0; one at (-10, -10) gives a = 45 and yaw 45.
        Vector3 u = Normalized(Vector3(-x, 0, -z));
        float a = std::atan2(u.z, u.x);
        _ballParent->SetLocalEulerAngles(Vector3(0, 90 - a * 57.29578f, 0));
    }
    // Placed after the parent has turned, because turning a parent moves its children.
    _ball->SetPosition(Vector3(x, 0.16f, z));
    if (_ballTarget) {
        Vector3 t = _ballTarget->transform.position();
        _ballTarget->transform.SetPosition(Vector3(0, t.y, t.z));
    }
    Vector3 local = _ballParent ? _ballParent->InverseTransformPoint(_ball->position()) : _ball->position();
    float d = std::fabs(local.z);
    // Farther balls fly faster: midway between the two distances gives the middle speed, and from
    // _distanceMaxZ on, 30 as set in Awake, the speed stays at _speedMax.
    float t = Clamp01((d - _distanceMinZ) / (_distanceMaxZ - _distanceMinZ));
    _zVelocity = _speedMin + (_speedMax - _speedMin) * t;
    EventChangeSpeedZ.Raise(_zVelocity);
    EventDidPrepareNewTurn.Raise();
}

}  // namespace tb
