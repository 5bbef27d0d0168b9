#pragma once
// A real match scene run headless for the keeper's tests: start, wait for the turn, launch shots.
#include <memory>
#include <string>
#include <vector>

#include "app/runner/GameHost.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperClone.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/keeper/GoalKeeperRecord.h"
#include "match/keeper/GoalKeeperRootMotion.h"
#include "match/keeper/ShootRecord.h"
#include "match/keeper/ShotReplay.h"
#include "match/shot/Kick.h"
#include "platform/core/Time.h"

namespace tb::test {

class KeeperMatch {
public:
    // Level 2 by default: its first turn is played with the keeper's body (level 1 leaves it out).
    explicit KeeperMatch(int gameLevel = 2) {
        host = std::make_unique<GameHost>();
        writer.capture = &trace;
        host->AttachTrace(&writer);
        GameOptions o;
        o.scene = "KickScene";
        o.inMemoryStore = true;
        o.width = 1080;
        o.height = 1920;
        o.prefs = {{"CurrentLevel", gameLevel}, {"settingDone0001", 1}};
        std::string error;
        ok = host->Start(o, error);
    }
    ~KeeperMatch() { host.reset(); }

    void Step(int frames = 1) {
        for (int i = 0; i < frames; ++i) host->Frame(1.f / 60.f);
    }
    void StepSeconds(float s) { Step(static_cast<int>(s * 60 + 0.5f)); }
    // Runs until the level has set its keeper level and the turn is live.
    void UntilReady() {
        for (int i = 0; i < 600; ++i) {
            Kick* k = Kick::share;
            if (k && k->_isShooting && !k->_isShoot && Time::unscaledTime > 1.3) return;
            Step();
        }
    }
    // Launches the ball as the swipe does: velocity in world space, spin about y, then the shot event.
    void Launch(const Vector3& velocity) {
        Kick* k = Kick::share;
        k->_isShoot = true;
        k->_ball->SetVelocity(velocity);
        k->_ball->SetAngularVelocity(Vector3(0, 0, 0));
        Kick::EventShoot.Raise();
    }
    // Velocity from the ball's spot that crosses the goal line at (x, y), at the turn's forward speed.
    Vector3 VelocityTo(float x, float y) const {
        Kick* k = Kick::share;
        Vector3 b = k->_ball->position();
        float vz = k->_zVelocity;
        float T = -b.z / vz;
        return Vector3((x - b.x) / T, (y - b.y + 0.5f * 9.81f * T * T) / T, vz);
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
    std::vector<std::string> Events(const std::string& name) const {
        std::vector<std::string> out;
        for (auto& l : trace)
            if (l.find("\"event\":\"" + name + "\"") != std::string::npos) out.push_back(l);
        return out;
    }

    std::unique_ptr<GameHost> host;
    TraceWriter writer;
    std::vector<std::string> trace;
    bool ok = false;
    bool finished = false;
    bool goal = false;
};

}  // namespace tb::test
