#pragma once
// Slows the game clock for a few real seconds when an armed shot comes near the goal centre; a tap on the
// match meanwhile plays the rest of the shot at normal speed.
#include <string>

#include "platform/core/Engine.h"

namespace tb {

class SlowMotion : public Component {
public:
    static inline SlowMotion* share = nullptr;
    bool _slowMotion = false;
    float _slowMotionRange = 3.0f;
    float _slowMotionTimeScale = 0.1f;
    Transform* _cachedTrans = nullptr;
    float _slowMotionTime = 6.0f;
    float _slowMotionTimeCount = 0;
    bool _slowMotionActive = false;
    int _count = 0;
    std::string _mode = "Sometimes";
    int _slowMotionAfterCount = 4;
    float _currentTimeScale = 1;

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;
    void eventShootStart();
    void reset();
    void pause();
    void unPause();
    // Ends a running slow motion: the rest of the shot plays at normal speed.
    void skip();

private:
    bool _tapDown = false;  // a press on the match began during this slow motion
    Vector2 _tapFrom{0.f};
};

}  // namespace tb
