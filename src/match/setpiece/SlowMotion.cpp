/*
 * Counts kicks to decide which shots are armed, then holds the game clock down while an armed ball
 * is near this object. eventShootStart sets _slowMotion, FixedUpdate opens the window and measures
 * it, and Update or skip can end it early. reset has to run before another window can open,
 * because _slowMotionActive stays set after the time is used up.
 */
#include "match/setpiece/SlowMotion.h"

#include "match/shot/Kick.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"
#include "platform/input/Input.h"

namespace tb {

void SlowMotion::Awake() {
    share = this;
    _cachedTrans = &transform();
    // FixedUpdate measures the ball's distance from this position.
    _cachedTrans->SetPosition(Vector3(0.f));
    _mode = "Sometimes";
}

void SlowMotion::Start() {
    Kick::EventShoot.Add(this, "eventShootStart", [this] { eventShootStart(); });
}

void SlowMotion::OnDestroy() {
    Kick::EventShoot.Remove(this, "eventShootStart");
    // A newer instance may already have taken share, and it must keep it.
    if (share == this) share = nullptr;
}

void SlowMotion::eventShootStart() {
    _count++;
    // Zero arms every shot, and returning here avoids dividing by zero below.
    if (_slowMotionAfterCount == 0) {
        _count = 0;
        _slowMotion = true;
        return;
    }
    // With _slowMotionAfterCount at 4, kicks one to three give 0 and the fourth gives 4 / 4 == 1;
    // the remainder below then restarts the count at 0.
    if (_mode == "Sometimes") _slowMotion = _count / _slowMotionAfterCount == 1;
    else if (_mode == "Always") _slowMotion = true;
    else _slowMotion = false;
    _count = _count % _slowMotionAfterCount;
}

namespace {
bool SlowMotionRunning(const SlowMotion& s) {
    return s._slowMotion && s._slowMotionActive && s._slowMotionTimeCount < s._slowMotionTime;
}
}  // namespace

void SlowMotion::Update() {
    if (!SlowMotionRunning(*this)) {
        _tapDown = false;
        return;
    }
    // A tap, not a swipe: a finger that moves on is still steering the ball.
    const float slop = 0.03f * static_cast<float>(Screen::height);
    for (const PointerEvent& ev : Input::PointerEvents()) {
        if (ev.kind == PointerEvent::Kind::Down) {
            _tapDown = true;
            _tapFrom = ev.pos;
        } else if (ev.kind == PointerEvent::Kind::Move && _tapDown && glm::distance(ev.pos, _tapFrom) > slop) {
            _tapDown = false;
        } else if (ev.kind == PointerEvent::Kind::Up && _tapDown) {
            _tapDown = false;
            if (glm::distance(ev.pos, _tapFrom) <= slop) {
                skip();
                return;
            }
        } else if (ev.kind == PointerEvent::Kind::Cancel) {
            _tapDown = false;
        }
    }
}

void SlowMotion::skip() {
    if (!SlowMotionRunning(*this)) return;
    // Using up the time, rather than clearing _slowMotionActive, keeps FixedUpdate from opening a
    // new window while the ball is still in range.
    _slowMotionTimeCount = _slowMotionTime;
    SetTimeScale(1);
}

void SlowMotion::FixedUpdate() {
    // The clock runs at 1 unless slow motion holds it down in this step (set once, so the trace sees only
    // real changes).
    float scale = 1;
    if (_slowMotion && !_slowMotionActive && Kick::share && Kick::share->_ball &&
        glm::distance(Kick::share->_ball->position(), _cachedTrans->position()) < _slowMotionRange) {
        // The ball the keeper follows is the shot controller's ball.
        _slowMotionTimeCount = 0;
        _slowMotionActive = true;
    }
    if (_slowMotion && _slowMotionActive && _slowMotionTimeCount < _slowMotionTime) {
        // A step is game time, so dividing by the scale gives real seconds: 0.008 / 0.1 counts
        // 0.08, and 6 seconds last about 75 steps.
        _slowMotionTimeCount += Time::fixedDeltaTime / _slowMotionTimeScale;
        scale = _slowMotionTimeScale;
    }
    SetTimeScale(scale);
}

void SlowMotion::reset() {
    _slowMotionActive = false;
    SetEnabled(true);
    SetTimeScale(1);
}

void SlowMotion::pause() {
    // Saved before the clock stops, so a pause during slow motion resumes at the slowed rate.
    _currentTimeScale = Time::timeScale;
    SetEnabled(false);
    SetTimeScale(0);
}

void SlowMotion::unPause() {
    SetEnabled(true);
    SetTimeScale(_currentTimeScale);
}

}  // namespace tb
