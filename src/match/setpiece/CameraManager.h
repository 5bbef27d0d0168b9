#pragma once
// The main camera: behind the ball at every turn, lifted forward and upward to follow the shot; the camera
// behind the goal; the field of view for the screen's shape; the opening fly-in.
#include <functional>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/render/Render.h"
#include "platform/tween/Tween.h"

namespace tb {

class CameraManager : public Component {
public:
    static inline CameraManager* share = nullptr;
    static inline Event<> EventReset = Event<>::WithEmptyHandler();
    static inline Event<> EventBeginIntroMovement = Event<>::WithEmptyHandler();
    static inline Event<> EventEndIntroMovement = Event<>::WithEmptyHandler();

    GameObject* _cameraMain = nullptr;
    GameObject* _cameraBack = nullptr;
    std::vector<Camera*> _camerasMain;
    int _FOVportrait = 40;
    int _FOVlandscape = 30;
    Camera* _cameraMainComponent = nullptr;
    float yBackCamera = 1.0f;
    // Distance of the behind-the-goal camera beyond the goal centre, and its field of view by screen shape
    // (0: whatever `_camerasMain` gives it). A scene whose stand rises close behind the goal brings the camera
    // in front of it and widens the narrow portrait view so that the keeper's walk stays in sight.
    float distanceBackCamera = 10.0f;
    int _FOVBackPortrait = 0;
    int _FOVBackLandscape = 0;
    float cameraMainDistanceToBall = -5.0f;
    float cameraMainY = 1.7f;
    bool _isCameraMoving = false;
    TweenHandle _tweenCamera = 0;
    float testXZ = 0.8f;
    float testY = 5.0f;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void reset();
    void eventShoot();
    void MoveCameraWhenShoot();
    void cameraFinishMoving();
    void updateCameraFOV();
    void introMovement(std::function<void()> callback, GameObject* target);
    void turnOn();
    void turnOff();
};

}  // namespace tb
