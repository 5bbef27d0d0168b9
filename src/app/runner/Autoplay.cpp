#include "app/runner/Autoplay.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "app/runner/GameHost.h"
#include "app/runner/Headless.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/render/Render.h"

namespace tb {

namespace {

constexpr float kDt = 1.f / 60.f;

// One shot's story, gathered from the shot's events.
struct ShotWatch {
    bool flying = false;
    bool finished = false;
    bool goal = false;
    bool touchedKeeper = false;
    bool touchedObstacle = false;
    bool crossed = false;
    float crossX = 0;
    float keeperX = 0;
};

class Bot {
public:
    Bot(const AutoplayOptions& o, int keeperLevel) : o_(o), keeperLevel_(keeperLevel), rng_(o.seed) {}

    AutoplayRow Play() {
        row_.keeperLevel = keeperLevel_;
        size_t round = 0;
        while (row_.shots < o_.shotsPerLevel && round < 1000) {
            PlayRound(o_.gameLevels[round % o_.gameLevels.size()]);
            ++round;
        }
        return row_;
    }

private:
    // One level from its start until it ends or stalls, or until enough shots are in.
    void PlayRound(int gameLevel) {
        GameHost host;
        GameOptions g;
        g.scene = "KickScene";
        g.inMemoryStore = true;
        g.seed = rng_();
        g.width = 1080;
        g.height = 1920;
        g.prefs = {{"CurrentLevel", gameLevel}, {"settingDone0001", 1}};
        std::string error;
        if (!host.Start(g, error)) {
            std::fprintf(stderr, "topbins: %s\n", error.c_str());
            row_.shots = o_.shotsPerLevel;
            return;
        }
        ShotWatch w;
        Kick::EventShoot.Add(this, "bot", [&] {
            w = ShotWatch{};
            w.flying = true;
            if (GoalKeeper::share) w.keeperX = GoalKeeper::share->transform().position().x;
        });
        Kick::EventOnCollisionEnter.Add(this, "bot", [&](const Collision& c) {
            if (!w.flying) return;
            if (c.tag == "Player") w.touchedKeeper = true;
            if (c.tag == "Obstacle" || c.tag == "Wall") w.touchedObstacle = true;
        });
        GoalDetermine::EventFinishShoot.Add(this, "bot", [&](bool goal, Area) {
            if (!w.flying) return;
            w.finished = true;
            w.goal = goal;
        });

        double idleSince = Time::unscaledTime;
        bool aimed = false;
        std::unique_ptr<ScriptPlayer> input;
        while (row_.shots < o_.shotsPerLevel && Time::unscaledTime - idleSince < 8.0) {
            Kick* k = Kick::share;
            if (w.flying && k && k->_ball && !w.crossed && k->_ball->position().z >= -0.5f) {
                w.crossed = true;
                w.crossX = k->_ball->position().x;
            }
            if (w.flying && w.finished) {
                Count(w);
                w = ShotWatch{};
                aimed = false;
                idleSince = Time::unscaledTime;
            }
            // The level manager sets its own keeper level one second in; the bot's level follows it.
            if (GoalKeeperLevel::share && Time::unscaledTime > 1.2 && GoalKeeperLevel::share->_level != keeperLevel_)
                GoalKeeperLevel::share->setLevel(keeperLevel_);
            const bool ready = k && k->_isShooting && !k->_isShoot && k->_enableTouch && Time::timeScale > 0 &&
                               Time::unscaledTime > 1.5 && GoalKeeperLevel::share &&
                               GoalKeeperLevel::share->_level == keeperLevel_;
            if (ready && !aimed && Time::unscaledTime - idleSince > 0.4) {
                input = std::make_unique<ScriptPlayer>(std::vector<ScriptAction>{AimAction(*k)});
                aimed = true;
                idleSince = Time::unscaledTime;
            }
            if (input) input->BeforeFrame(Time::unscaledTime + kDt);
            host.Frame(kDt);
            if (aimed && !w.flying && Time::unscaledTime - idleSince > 2.0) aimed = false;  // the swipe did not launch
        }
        Kick::EventShoot.Remove(this, "bot");
        Kick::EventOnCollisionEnter.Remove(this, "bot");
        GoalDetermine::EventFinishShoot.Remove(this, "bot");
    }

    // A random point of the goal mouth and the swipe that lifts the ball to about that height there.
    ScriptAction AimAction(const Kick& k) {
        std::uniform_real_distribution<float> ax(-3.4f, 3.4f), ay(0.25f, 2.25f);
        ScriptAction a;
        a.kind = ScriptAction::Kind::Kick;
        a.t = Time::unscaledTime;
        a.aim = Vector3(ax(rng_), ay(rng_), 0);
        const Vector3 ball = k._ball ? k._ball->position() : Vector3(0, 0.11f, -22);
        const float dist = std::hypot(a.aim.x - ball.x, ball.z);
        const float flight = dist / std::max(1.f, k._zVelocity);
        const float vy = (a.aim.y - ball.y + 0.5f * 9.81f * flight * flight) / flight;
        a.up = std::round(std::max(k.minDistance + 1.f, vy / std::max(1e-4f, k.factorUp)));
        return a;
    }

    void Count(const ShotWatch& w) {
        row_.shots++;
        const bool corner = w.crossed && std::fabs(w.crossX) >= 2.5f;
        const bool atKeeper = w.crossed && std::fabs(w.crossX - w.keeperX) <= 1.0f;
        if (w.goal) {
            row_.goals++;
        } else if (w.touchedKeeper) {
            row_.saves++;
        } else if (w.touchedObstacle) {
            row_.blocked++;
        } else {
            row_.missed++;
        }
        if (atKeeper && !w.touchedObstacle) {
            row_.atKeeper++;
            if (!w.goal && w.touchedKeeper) row_.atKeeperSaved++;
        }
        if (corner && !w.touchedObstacle) {
            row_.corners++;
            if (w.goal) row_.cornersGoals++;
        }
    }

    const AutoplayOptions& o_;
    int keeperLevel_;
    std::mt19937_64 rng_;
    AutoplayRow row_;
};

std::string Pct(int a, int b) {
    if (b <= 0) return "-";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.0f%%", 100.0 * a / b);
    return buf;
}

}  // namespace

std::vector<AutoplayRow> RunAutoplay(const AutoplayOptions& o) {
    std::vector<AutoplayRow> rows;
    for (int level : o.keeperLevels) rows.push_back(Bot(o, level).Play());
    return rows;
}

std::string FormatAutoplayTable(const std::vector<AutoplayRow>& rows) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%-6s %6s %6s %6s %7s %8s %7s %10s %9s %8s %9s\n", "keeper", "shots", "goals",
                  "saves", "missed", "blocked", "goal%", "at keeper", "saved", "corners", "goals");
    out += line;
    for (auto& r : rows) {
        const int onTarget = r.shots - r.blocked;
        std::snprintf(line, sizeof line, "%-6d %6d %6d %6d %7d %8d %7s %10d %9s %8d %9s\n", r.keeperLevel, r.shots,
                      r.goals, r.saves, r.missed, r.blocked, Pct(r.goals, onTarget).c_str(), r.atKeeper,
                      Pct(r.atKeeperSaved, r.atKeeper).c_str(), r.corners, Pct(r.cornersGoals, r.corners).c_str());
        out += line;
    }
    return out;
}

int RunAutoplayCommand(const AutoplayOptions& o) {
    Debug::SetEcho(false, false);
    const auto rows = RunAutoplay(o);
    std::fputs(FormatAutoplayTable(rows).c_str(), stdout);
    std::fputs("goal% counts shots not blocked by a hurdle; \"at keeper\": crossing within 1.0 of the keeper, "
               "\"saved\" the share of those the keeper stopped; \"corners\": crossing 2.5 or more from the centre, "
               "\"goals\" the share scored\n",
               stdout);
    return 0;
}

}  // namespace tb
