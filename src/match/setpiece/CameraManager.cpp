/*
 * Frames each turn from the ball's position and moves the main camera once the shot starts.
 * reset() stops the previous move, restores the fields of view and poses both cameras, so it has
 * to run after the ball has been placed. The shoot event then starts one tween toward the goal,
 * and a flag blocks another until the next reset.
 */
#include "match/setpiece/CameraManager.h"

#include "match/shot/Kick.h"
#include "platform/input/Input.h"

namespace tb {

void CameraManager::Awake() {
    share = this;
    if (_cameraMain) _cameraMainComponent = _cameraMain->GetComponent<Camera>();
    RegisterMethod("cameraFinishMoving", [this] { cameraFinishMoving(); });
}

void CameraManager::Start() {
    updateCameraFOV();
    Kick::EventShoot.Add(this, "eventShoot", [this] { eventShoot(); });
}

void CameraManager::OnDestroy() {
    Kick::EventShoot.Remove(this, "eventShoot");
    if (share == this) share = nullptr;
}

void CameraManager::updateCameraFOV() {
    const int fov = Screen::height > Screen::width ? _FOVportrait : _FOVlandscape;
    for (Camera* c : _camerasMain)
        if (c && !c->orthographic) c->fieldOfView = static_cast<float>(fov);
    const int back = Screen::height > Screen::width ? _FOVBackPortrait : _FOVBackLandscape;
    // Handled after the list, so a positive value wins even when the back camera is also in
    // `_camerasMain`; a square screen counts as landscape.
    if (Camera* c = _cameraBack ? _cameraBack->GetComponent<Camera>() : nullptr; c && back > 0 && !c->orthographic)
        c->fieldOfView = static_cast<float>(back);
}

void CameraManager::reset() {
    auto* tweens = TweenSystem::Current();
    // A tween left from the last shot would go on moving the camera away from the pose set below.
    if (_tweenCamera && tweens) tweens->Kill(_tweenCamera);
    _tweenCamera = 0;
    if (_cameraMain)
        if (auto* look = _cameraMain->GetComponent<SmoothLookAt>()) look->target = nullptr;
    _isCameraMoving = false;
    updateCameraFOV();
    if (!Kick::share || !Kick::share->_ball || !_cameraMain) {
        EventReset.Raise();
        return;
    }
    const Vector3 b = Kick::share->_ball->position();
    // The direction from the ball to the origin gives the yaw. With the ball at (0, 0, -20) the
    // yaw is 0, and the negative distance of -5 puts the camera at z -25, behind the ball.
    const Vector3 v = Normalized(-b);
    const float yaw = std::atan2(v.x, v.z);
    const float yawDeg = yaw * 57.29578f;
    _cameraMain->transform.SetPosition(Vector3(b.x + cameraMainDistanceToBall * std::sin(yaw), cameraMainY,
                                               b.z + cameraMainDistanceToBall * std::cos(yaw)));
    _cameraMain->transform.SetEulerAngles(Vector3(6, yawDeg, 0));
    if (_cameraBack) {
        // Continues the same line past the origin, so with yaw 0 and distance 10 this camera
        // stands at z 10 and looks back toward the ball.
        Vector3 back(distanceBackCamera * std::sin(yaw), yBackCamera, distanceBackCamera * std::cos(yaw));
        _cameraBack->transform.SetPosition(back);
        _cameraBack->transform.SetRotation(LookRotation(Kick::share->transform().position() - back));
    }
    EventReset.Raise();
}

void CameraManager::eventShoot() { MoveCameraWhenShoot(); }

void CameraManager::MoveCameraWhenShoot() {
    // The finish callback leaves the flag set, so only reset() allows the next move.
    if (_isCameraMoving) return;
    _isCameraMoving = true;
    if (!Kick::share || !Kick::share->_ball || !_cameraMain) return;
    if (auto* look = _cameraMain->GetComponent<SmoothLookAt>()) look->target = &Kick::share->_ball->transform();
    const Vector3 ball = Kick::share->_ball->position();
    if (auto* tweens = TweenSystem::Current()) {
        TweenParams p;
        p.time = 3.0f;
        p.ease = Ease::Linear;
        p.loops = 1;
        p.oncomplete = "cameraFinishMoving";
        p.callbackTarget = gameObject();
        // Scales x and z toward the origin: a ball at (5, 0, -20) sends the camera to (4, 5, -16).
        _tweenCamera = tweens->MoveTo(_cameraMain, Vector3(ball.x * testXZ, testY, ball.z * testXZ), p);
    }
}

void CameraManager::cameraFinishMoving() {}

void CameraManager::introMovement(std::function<void()> callback, GameObject* target) {
    EventBeginIntroMovement.Raise();
    if (!_cameraMain || !target) return;
    const Vector3 t = target->transform.position();
    // The middle point lies halfway between start and target in x and z, at height 6: a target at
    // x 2, z -20 gives (1, 6, -40).
    const Vector3 p0(0, 1.5f, -60), p1(t.x / 2, 6, (t.z - 60) / 2), p2 = t;
    _cameraMain->transform.SetLocalRotation(Quaternion(1, 0, 0, 0));
    _cameraMain->transform.SetPosition(p0);
    if (auto* tweens = TweenSystem::Current()) {
        TweenParams p;
        p.time = 6.0f;
        p.ease = Ease::EaseInOutQuad;
        p.loops = 1;
        // The caller's callback runs before the end event, so listeners see whatever state it has
        // set.
        p.onCompleteFn = [callback] {
            if (callback) callback();
            EventEndIntroMovement.Raise();
        };
        Quaternion endRot = target->transform.rotation();
        tweens->MovePath(_cameraMain, {p0, p1, p2}, p, &endRot);
    }
}

void CameraManager::turnOn() {
    if (_cameraMain) _cameraMain->SetActive(true);
    if (_cameraBack) _cameraBack->SetActive(false);
}

void CameraManager::turnOff() {
    if (_cameraMain) _cameraMain->SetActive(false);
    if (_cameraBack) _cameraBack->SetActive(false);
}

}  // namespace tb
