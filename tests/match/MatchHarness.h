#pragma once
// A real match scene, headless, for tests: the game host with an in-memory store, a trace collected in
// memory, helpers that drive the pointer frame by frame or launch the ball as a swipe does, and the match's
// managers and objects looked up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HostHarness.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/shot/Kick.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"
#include "platform/render/UiInput.h"
#include "platform/store/Store.h"

namespace tb::test {

struct Match : HostRun {
    bool started = false;
    // Set by PlayOut: whether the shot finished, and as a goal.
    bool finished = false;
    bool goal = false;

    explicit Match(std::vector<std::pair<std::string, int>> prefs = {}, int width = 1080, int height = 1920,
                   const std::string& scene = "KickScene") {
        GameOptions o;
        o.scene = scene;
        o.inMemoryStore = true;
        o.width = width;
        o.height = height;
        o.prefs = std::move(prefs);
        std::string error;
        started = host.Start(o, error);
        EXPECT_TRUE(started) << error;
    }
    ~Match() { PlayerPrefs::Store().OpenInMemory(); }

    // Past the count-down: the turn is live and the touch surface is on.
    void WaitForPlay() { StepSeconds(3.1); }

    void Down(Vector2 p) {
        UiInput::PointerDown(p);
        Step();
    }
    void Move(Vector2 p) {
        UiInput::PointerMove(p);
        Step();
    }
    void Up(Vector2 p) {
        UiInput::PointerUp(p);
        Step();
    }
    Vector2 ScreenOf(const Vector3& world) const {
        Vector3 s = Camera::main()->WorldToScreenPoint(world);
        return Vector2(std::round(s.x), std::round(s.y));
    }
    // A swipe of `up` pixels ending on the screen point of `aim`, as the script's kick action does.
    void KickAt(const Vector3& aim, float up) {
        Vector2 end = ScreenOf(aim);
        Down(Vector2(end.x, end.y - up));
        Move(end);
        Up(end);
    }

    // Velocity from the ball's spot that crosses the goal line at (x, y), at the turn's forward speed.
    Vector3 VelocityTo(float x, float y) const {
        Kick* k = Kick::share;
        Vector3 b = k->_ball->position();
        float vz = k->_zVelocity;
        float T = -b.z / vz;
        return Vector3((x - b.x) / T, (y - b.y + 0.5f * 9.81f * T * T) / T, vz);
    }
    // Launches the ball as the swipe does: velocity in world space, no spin, then the shot event.
    void Launch(const Vector3& velocity) {
        Kick* k = Kick::share;
        k->_isShoot = true;
        k->_ball->SetVelocity(velocity);
        k->_ball->SetAngularVelocity(Vector3(0, 0, 0));
        Kick::EventShoot.Raise();
    }
    // Plays until the shot's finish event; returns goal or not (false when no finish came).
    bool PlayOut(float maxSeconds = 6) {
        finished = false;
        GoalDetermine::EventFinishShoot.Add(this, "test", [this](bool g, Area) {
            finished = true;
            goal = g;
        });
        for (int i = 0; i < maxSeconds * 60 && !finished; ++i) Step();
        GoalDetermine::EventFinishShoot.Remove(this, "test");
        return finished && goal;
    }

    Kick& kick() const { return *Kick::share; }
};

inline GameManager& GM() { return *Engine::Current().FindObjectOfType<GameManager>(); }
inline LevelManager& LM() { return *Engine::Current().FindObjectOfType<LevelManager>(); }

// The turn is live: the ball on its spot, not kicked, and the touch surface on.
inline bool TurnLive() { return Kick::share->_isShooting && !Kick::share->_isShoot && Kick::share->_enableTouch; }

// Takes the keeper and the hurdles out, so every kick at the goal mouth scores.
inline void ClearTheWay() {
    if (GoalKeeper::share) GoalKeeper::share->gameObject()->SetActive(false);
    if (GameObject* h = Engine::Current().Find("LevelHurdles")) h->SetActive(false);
}

}  // namespace tb::test
