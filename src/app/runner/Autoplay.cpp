#include "app/runner/Autoplay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <random>

#include "app/runner/GameHost.h"
#include "match/goal/GoalDetermine.h"
#include "match/keeper/GoalKeeper.h"
#include "match/keeper/GoalKeeperHorizontalFly.h"
#include "match/keeper/GoalKeeperLevel.h"
#include "match/level/GameManager.h"
#include "match/level/LevelManager.h"
#include "match/level/LevelStars.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "match/setpiece/Wall.h"
#include "match/shot/Kick.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/input/Input.h"
#include "platform/render/Render.h"
#include "shell/StoreKeys.h"

namespace tb {

namespace {

constexpr float kDt = 1.f / 60.f;
constexpr float kGravity = 9.81f;
double g_simulated = 0;
// The trace every session writes to, when one was asked for (for comparing two builds' play).
TraceWriter* g_trace = nullptr;

// One shot's story, gathered from the shot's events.
struct ShotWatch {
    bool flying = false;
    bool finished = false;
    bool goal = false;
    bool visible = true;  // the keeper's body was shown for this turn
    bool touchedKeeper = false;
    bool touchedObstacle = false;
    bool crossed = false;
    float crossX = 0;
    float keeperX = 0;
    float openSide = 0;  // with a wall standing: +1 or -1, the side of the goal it leaves open; else 0
    double startedAt = 0;
};

// A player's finger for one shot: down below the point it aims at, up to it (the launch), then held; a bend
// is a sideways stroke once the ball has come so far, then the finger lifts.
class Finger {
public:
    struct Plan {
        Vector2 start{0.f}, end{0.f};
        bool bend = false;
        float bendAtZ = 0;  // ball depth at which the stroke begins
        // Signed: positive strokes go right. The whole stroke is this times strokeFrames.
        float pixelsPerFrame = 0;
        int strokeFrames = 6;
    };
    // Replaces a stroke that is still under way without lifting it, so the caller checks busy()
    // first.
    void Begin(const Plan& p) {
        plan_ = p;
        phase_ = Phase::Down;
        pos_ = p.start;
        stroke_ = 0;
    }
    bool busy() const { return phase_ != Phase::Idle; }
    // Before each frame: the finger's event of that frame.
    void BeforeFrame(const Kick* k) {
        // At most one pointer event goes out per frame. A straight shot takes three frames: down,
        // move, up. A bent one waits in Hold after the move and then adds strokeFrames further
        // moves before the lift.
        switch (phase_) {
            case Phase::Idle: return;
            case Phase::Down:
                Input::PointerDownEvent(pos_);
                phase_ = Phase::Aim;
                return;
            case Phase::Aim:
                pos_ = plan_.end;
                Input::PointerMoveEvent(pos_);
                phase_ = plan_.bend ? Phase::Hold : Phase::Lift;
                return;
            case Phase::Hold:
                // The ball never launched, or has gone past the point of the stroke: lift.
                if (!k || !k->_isShoot || !k->_ball) {
                    phase_ = Phase::Lift;
                    // Runs the Lift case within this same frame. That case goes to Idle, so the
                    // call nests only once.
                    BeforeFrame(k);
                    return;
                }
                // Depth is negative in front of the goal and rises to 0 at the line. With bendAtZ
                // at -12 the finger waits while the ball is at -20 and makes its first sideways
                // move in the frame that finds it at -12 or nearer.
                if (k->_ball->position().z >= plan_.bendAtZ) phase_ = Phase::Stroke;
                else return;
                [[fallthrough]];
            case Phase::Stroke:
                pos_.x += plan_.pixelsPerFrame;
                Input::PointerMoveEvent(pos_);
                if (++stroke_ >= plan_.strokeFrames) phase_ = Phase::Lift;
                return;
            case Phase::Lift:
                Input::PointerUpEvent(pos_);
                phase_ = Phase::Idle;
                return;
        }
    }

private:
    enum class Phase { Idle, Down, Aim, Hold, Stroke, Lift } phase_ = Phase::Idle;
    Plan plan_;
    Vector2 pos_{0.f};
    int stroke_ = 0;
};

// How a person picks and strikes a shot.
class Player {
public:
    Player(uint64_t seed, AutoplayProfile profile) : rng_(seed), profile_(profile) {}

    // Where the ball should cross the goal line, for a ball at `ball`.
    Vector3 PickTarget(const Vector3& ball) {
        if (profile_ == AutoplayProfile::Casual) return PickCasual(ball);
        const float side = Uniform(0, 1) < 0.5f ? -1.f : 1.f;
        if (Uniform(0, 1) < 0.6f) {
            const float x = side * Uniform(2.3f, 3.2f);
            const float y = Uniform(0, 1) < 0.65f ? Uniform(1.5f, 2.2f) : Uniform(0.25f, 0.6f);
            return Vector3(x, y, 0);
        }
        const float x = Uniform(-2.8f, 2.8f);  // one draw a statement: argument order is the compiler's
        return Vector3(x, Uniform(0.4f, 2.0f), 0);
    }

    // The finger's plan for a shot at `target` from the ball's spot, through the main camera.
    bool PlanShot(const Kick& k, const Vector3& target, Finger::Plan& out) {
        Camera* cam = Camera::main();
        if (!cam || !k._ball) return false;
        const Vector3 ball = k._ball->position();
        const float vz = std::max(1.f, k._zVelocity);
        const float side = target.x >= 0 ? 1.f : -1.f;
        // Some shots are bent toward the target: the project's bot aims inside the post and bends out, a few
        // of those late; the casual player aims outside the post and bends in, two shots in five.
        const bool casual = profile_ == AutoplayProfile::Casual;
        const bool bend = Uniform(0, 1) < (casual ? 0.4f : 0.35f);
        const float bendBy = bend ? (casual ? -side : side) * Uniform(0.8f, 2.0f) : 0.f;
        Vector3 aim = target;
        aim.x -= bendBy;
        // A finger misses the point it means.
        aim.x += Normal(0.35f);
        aim.y = std::max(0.1f, aim.y + Normal(0.22f));
        const float flight = std::hypot(aim.x - ball.x, ball.z) / vz;
        const float vy = (aim.y - ball.y + 0.5f * kGravity * flight * flight) / flight;
        const float up = std::max(k.minDistance + 2.f, vy / std::max(1e-4f, k.factorUp) * (1.f + Normal(0.08f)));
        const Vector3 s = cam->WorldToScreenPoint(Vector3(aim.x, aim.y, 0));
        out = Finger::Plan{};
        out.end = Vector2(std::round(s.x), std::round(s.y));
        out.start = Vector2(out.end.x, std::max(1.f, out.end.y - std::round(up)));
        if (bend) {
            // The stroke begins somewhere between the first third of the way and the control line.
            const float line = -k._ballControlLimit;
            const float at = Uniform(0.3f, 0.95f);
            out.bend = true;
            out.bendAtZ = ball.z + (line - ball.z) * at;
            const float timeLeft = std::max(0.2f, -out.bendAtZ / vz);
            const float dvx = bendBy / timeLeft;
            const float perPixel = std::max(1e-5f, k.factorLeftRight * k.factorLeftRightMultiply);
            out.pixelsPerFrame = dvx / perPixel / out.strokeFrames;
        }
        return true;
    }

    // Seconds a player takes to line up the next shot.
    double ThinkTime() { return Uniform(0.8f, 2.0f); }

    float Uniform(float a, float b) { return a + (b - a) * UnitFloat(rng_()); }
    // Twelve uniforms less six: a normal shape to well within a finger's spread, with no elementary
    // function whose last bit could differ between builds.
    float Normal(float sd) {
        float sum = 0;
        for (int i = 0; i < 12; ++i) sum += UnitFloat(rng_());
        return (sum - 6.f) * sd;
    }
    uint64_t Next() { return rng_(); }

private:
    // The newcomer looks at the turn. With a wall standing: the side it leaves open three times in four,
    // otherwise a chip over it, lifted to clear the wall's heads (and sometimes the bar as well). Without
    // one: either side of the goal, toward the corner but not always into it.
    Vector3 PickCasual(const Vector3& ball) {
        Wall* wall = Wall::share;
        if (!wall || !wall->IsWall() || wall->_bodies.empty()) {
            const float side = Uniform(0, 1) < 0.5f ? -1.f : 1.f;
            const float x = side * Uniform(1.6f, 3.2f);
            return Vector3(x, Uniform(0.3f, 2.1f), 0);
        }
        // The wall stands on the line to the near post: the left one for a heading above 0.
        const float open = Wall::Heading(ball) > 0 ? 1.f : -1.f;
        if (Uniform(0, 1) < 0.75f) {
            const float x = open * Uniform(1.6f, 3.2f);
            return Vector3(x, Uniform(0.3f, 2.1f), 0);
        }
        Vector3 target(-open * Uniform(1.5f, 3.1f), 0, 0);
        // The lift that passes the wall (11 in front of the ball) at a height over its heads, and where
        // that lift brings the ball at the goal line.
        const float d = std::hypot(target.x - ball.x, ball.z), dWall = 11.f * d / std::max(1.f, -ball.z);
        const float speed = Kick::share ? std::max(1.f, Kick::share->_zVelocity) : 20.f;
        const float tw = dWall / speed, tg = d / speed;
        const float clear = Uniform(2.05f, 2.4f);
        const float vy = (clear - ball.y + 0.5f * kGravity * tw * tw) / tw;
        target.y = ball.y + vy * tg - 0.5f * kGravity * tg * tg;
        return target;
    }

    std::mt19937_64 rng_;
    AutoplayProfile profile_;
};

// What one shot counted as.
enum class Outcome { Goal, Save, Miss, Blocked };

// The order decides mixed cases: a ball that goes in off the keeper is a goal, and one that clips
// a hurdle and then meets the keeper is a save.
Outcome OutcomeOf(const ShotWatch& w) {
    if (w.goal) return Outcome::Goal;
    if (w.touchedKeeper) return Outcome::Save;
    if (w.touchedObstacle) return Outcome::Blocked;
    return Outcome::Miss;
}

// One play of a match scene, shot by shot, with the shot events watched.
class Session {
public:
    Session(Player& player, const std::string& scene, int gameLevel) : player_(player) {
        GameOptions g;
        g.scene = scene;
        g.inMemoryStore = true;
        g.seed = player.Next();
        g.width = 1080;
        g.height = 1920;
        g.prefs = {{StoreKeys::kCurrentLevel, gameLevel}, {StoreKeys::kSettingDone, 1}};
        std::string error;
        if (g_trace) host_.AttachTrace(g_trace);
        ok_ = host_.Start(g, error);
        if (!ok_) std::fprintf(stderr, "topbins: %s\n", error.c_str());
        Kick::EventShoot.Add(this, "bot", [this] {
            w_ = ShotWatch{};
            w_.flying = true;
            w_.startedAt = Time::unscaledTime;
            if (GoalKeeper::share) w_.keeperX = GoalKeeper::share->transform().position().x;
            if (Wall* wall = Wall::share;
                wall && wall->IsWall() && !wall->_bodies.empty() && Kick::share && Kick::share->_ball)
                w_.openSide = Wall::Heading(Kick::share->_ball->position()) > 0 ? 1.f : -1.f;
            if (!gm_) gm_ = Engine::Current().FindObjectOfType<GameManager>();
            if (gm_ && !gm_->GoalKeeperBody.empty() && gm_->GoalKeeperBody[0])
                w_.visible = gm_->GoalKeeperBody[0]->activeSelf();
        });
        Kick::EventOnCollisionEnter.Add(this, "bot", [this](const Collision& c) {
            if (!w_.flying || w_.finished) return;
            if (c.tag == "Player") {
                w_.touchedKeeper = true;
                // A ball he turns away never reaches his depth: it is "at him" where he met it.
                if (!w_.crossed && Kick::share && Kick::share->_ball) {
                    w_.crossed = true;
                    w_.crossX = Kick::share->_ball->position().x;
                }
            }
            if (c.tag == "Obstacle" || c.tag == "Wall") w_.touchedObstacle = true;
        });
        GoalDetermine::EventFinishShoot.Add(this, "bot", [this](bool goal, Area) {
            if (!w_.flying) return;
            w_.finished = true;
            w_.goal = goal;
        });
    }
    ~Session() {
        Kick::EventShoot.Remove(this, "bot");
        Kick::EventOnCollisionEnter.Remove(this, "bot");
        GoalDetermine::EventFinishShoot.Remove(this, "bot");
        g_simulated += Time::unscaledTime;
    }
    bool ok() const { return ok_; }

    // Plays frames until `done` says so or the game stalls; `shot` hears each finished shot; `canShoot` says
    // whether this turn is the player's; `beforeFrame` runs before each frame.
    void Play(const std::function<bool()>& done, const std::function<void(const ShotWatch&)>& shot,
              const std::function<bool()>& canShoot, const std::function<void()>& beforeFrame = {}) {
        double idleSince = Time::unscaledTime;
        double readySince = -1;
        double think = player_.ThinkTime();
        while (!done() && Time::unscaledTime - idleSince < 10.0) {
            Kick* k = Kick::share;
            if (w_.flying && k && k->_ball && !w_.crossed && k->_ball->position().z >= -0.5f) {
                w_.crossed = true;
                w_.crossX = k->_ball->position().x;
            }
            if (w_.flying && w_.finished) {
                shot(w_);
                w_ = ShotWatch{};
                idleSince = Time::unscaledTime;
                think = player_.ThinkTime();
            }
            const bool ready = k && k->_isShooting && !k->_isShoot && k->_enableTouch && Time::timeScale > 0 &&
                               !w_.flying && !finger_.busy() && canShoot();
            if (!ready) readySince = -1;
            else if (readySince < 0) readySince = Time::unscaledTime;
            if (ready && Time::unscaledTime - readySince >= think) {
                Finger::Plan plan;
                if (k->_ball && player_.PlanShot(*k, player_.PickTarget(k->_ball->position()), plan))
                    finger_.Begin(plan);
                readySince = -1;
                idleSince = Time::unscaledTime;
            }
            if (beforeFrame) beforeFrame();
            finger_.BeforeFrame(k);
            host_.Frame(kDt);
        }
    }

    // Must outlive the session. Its random stream runs on from one play to the next, so repeated
    // plays of a level get different shots.
    Player& player_;
    GameHost host_;
    bool ok_ = false;
    ShotWatch w_;
    Finger finger_;
    GameManager* gm_ = nullptr;
};

void Count(AutoplayRow& row, const ShotWatch& w) {
    if (!w.visible) {
        row.hidden++;
        return;
    }
    row.shots++;
    const Outcome o = OutcomeOf(w);
    if (o == Outcome::Goal) row.goals++;
    if (o == Outcome::Save) row.saves++;
    if (o == Outcome::Blocked) row.blocked++;
    if (o == Outcome::Miss) row.missed++;
    if (w.touchedKeeper) {
        row.touched++;
        if (w.goal) row.touchedGoals++;
    }
    const bool corner = w.crossed && std::fabs(w.crossX) >= 2.5f;
    const bool atKeeper = w.crossed && std::fabs(w.crossX - w.keeperX) <= 1.0f;
    if (atKeeper && !w.touchedObstacle) {
        row.atKeeper++;
        if (o == Outcome::Save) row.atKeeperSaved++;
    }
    if (corner && !w.touchedObstacle) {
        row.corners++;
        if (w.goal) row.cornersGoals++;
    }
}

std::string Pct(int a, int b) {
    if (b <= 0) return "-";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.0f%%", 100.0 * a / b);
    return buf;
}

}  // namespace

// Lower end of the Wilson 95% interval for k successes in n tries. For 5 of 10 the two ends are
// about 0.24 and 0.76. The clamp keeps rounding from pushing the bound past the measured share.
double Share::Low() const {
    if (n <= 0) return 0;
    const double z = 1.959964, p = Value(), d = 1 + z * z / n;
    if (k <= 0) return 0;  // exact at the ends, where the formula only rounds to them
    return std::clamp((p + z * z / (2 * n) - z * std::sqrt(p * (1 - p) / n + z * z / (4.0 * n * n))) / d, 0.0, p);
}

double Share::High() const {
    // Without tries nothing is known, so the interval is the whole range from 0 to 1.
    if (n <= 0) return 1;
    const double z = 1.959964, p = Value(), d = 1 + z * z / n;
    if (k >= n) return 1;
    return std::clamp((p + z * z / (2 * n) + z * std::sqrt(p * (1 - p) / n + z * z / (4.0 * n * n))) / d, p, 1.0);
}

std::string Share::Text() const {
    if (n <= 0) return "-";
    char buf[40];
    // Fixed widths keep the columns aligned; 5 of 10 prints as " 50% [24- 76]".
    std::snprintf(buf, sizeof buf, "%3.0f%% [%2.0f-%3.0f]", 100 * Value(), 100 * Low(), 100 * High());
    return buf;
}

double AutoplaySimulatedSeconds() { return g_simulated; }

std::vector<AutoplayRow> RunAutoplay(const AutoplayOptions& o) {
    g_simulated = 0;
    std::vector<AutoplayRow> rows;
    for (int level : o.keeperLevels) {
        Player player(o.seed, o.profile);  // the same shots for every keeper level
        AutoplayRow row;
        row.keeperLevel = level;
        for (size_t round = 0; row.shots < o.shotsPerLevel && round < 2000; ++round) {
            Session s(player, "KickScene", o.gameLevels[round % o.gameLevels.size()]);
            if (!s.ok()) break;
            GameManager* gm = Engine::Current().FindObjectOfType<GameManager>();
            LevelManager* lm = Engine::Current().FindObjectOfType<LevelManager>();
            auto over = [&] {
                return row.shots >= o.shotsPerLevel || (gm && gm->LevelFinished) ||
                       (gm && gm->ExtraChancePanel && gm->ExtraChancePanel->activeSelf()) ||
                       (lm && lm->LevelFailedPanel && lm->LevelFailedPanel->activeSelf());
            };
            // The level sets its own keeper level one second in; the bot's level follows it.
            auto keeper = [&] {
                return GoalKeeperLevel::share && Time::unscaledTime > 1.2 && GoalKeeperLevel::share->_level == level;
            };
            s.Play(
                over, [&](const ShotWatch& w) { Count(row, w); }, keeper,
                [&] {
                    if (GoalKeeperLevel::share && Time::unscaledTime > 1.2 && GoalKeeperLevel::share->_level != level)
                        GoalKeeperLevel::share->setLevel(level);
                });
        }
        rows.push_back(row);
    }
    return rows;
}

std::string FormatAutoplayTable(const std::vector<AutoplayRow>& rows) {
    std::string out;
    char line[320];
    std::snprintf(line, sizeof line, "%-6s %6s %6s %6s %7s %8s  %-17s %-17s %10s %7s %8s %6s %8s %-17s\n", "keeper",
                  "shots", "goals", "saves", "missed", "blocked", "goal% [95%]", "save% [95%]", "at keeper", "saved",
                  "corners", "goals", "touched", "in [95%]");
    out += line;
    for (auto& r : rows) {
        const int onTarget = r.shots - r.blocked;
        std::snprintf(line, sizeof line, "%-6d %6d %6d %6d %7d %8d  %-17s %-17s %10d %7s %8d %6s %8d %-17s\n",
                      r.keeperLevel, r.shots, r.goals, r.saves, r.missed, r.blocked,
                      Share{r.goals, onTarget}.Text().c_str(), Share{r.saves, onTarget}.Text().c_str(), r.atKeeper,
                      Pct(r.atKeeperSaved, r.atKeeper).c_str(), r.corners, Pct(r.cornersGoals, r.corners).c_str(),
                      r.touched, Share{r.touchedGoals, r.touched}.Text().c_str());
        out += line;
    }
    return out;
}

std::vector<LevelRow> RunLevels(const AutoplayOptions& o) {
    g_simulated = 0;
    std::vector<LevelRow> rows;
    for (int level : o.gameLevels) {
        Player player(o.seed * 7919 + static_cast<uint64_t>(level), o.profile);
        LevelRow row;
        row.gameLevel = level;
        const double before = g_simulated;
        for (int run = 0; run < o.runsPerLevel; ++run) {
            bool completed = false;
            {
                Session s(player, "KickScene", level);
                if (!s.ok()) break;
                GameManager* gm = Engine::Current().FindObjectOfType<GameManager>();
                LevelManager* lm = Engine::Current().FindObjectOfType<LevelManager>();
                // The bot declines the extra chances: the level is lost when the offer or the failure comes.
                auto over = [&] {
                    return (gm && gm->LevelFinished) ||
                           (gm && gm->ExtraChancePanel && gm->ExtraChancePanel->activeSelf()) ||
                           (lm && lm->LevelFailedPanel && lm->LevelFailedPanel->activeSelf());
                };
                s.Play(
                    over,
                    [&](const ShotWatch& w) {
                        if (!w.visible) return;
                        row.shots++;
                        const Outcome out = OutcomeOf(w);
                        if (out == Outcome::Goal) row.goals++;
                        if (out == Outcome::Save) row.saves++;
                        if (w.touchedKeeper) {
                            row.touched++;
                            if (w.goal) row.touchedGoals++;
                        }
                        if (w.openSide != 0 && w.crossed && w.crossX * w.openSide > 0) {
                            row.openSide++;
                            if (w.goal) row.openSideGoals++;
                        }
                    },
                    [] { return Time::unscaledTime > 1.2; });
                completed = gm && gm->LevelFinished;
                if (auto* stars = Engine::Current().FindObjectOfType<LevelStars>(); stars && completed)
                    row.stars[std::clamp(stars->Earned(), 1, 3)]++;
            }
            row.runs++;
            if (completed) row.completed++;
        }
        row.simSeconds = g_simulated - before;
        rows.push_back(row);
    }
    return rows;
}

std::string FormatLevelsTable(const std::vector<LevelRow>& rows) {
    std::string out;
    char line[320];
    std::snprintf(line, sizeof line, "%-6s %5s %-18s %6s %6s %-18s %6s %-18s %7s %-17s %9s %-17s %4s %4s %-18s\n",
                  "level", "runs", "completed [95%]", "shots", "goals", "goals/shot [95%]", "saves", "saves/shot [95%]",
                  "touched", "in [95%]", "open side", "goals [95%]", "1*", "2*", "3* [95%]");
    out += line;
    for (auto& r : rows) {
        std::snprintf(line, sizeof line, "%-6d %5d %-18s %6d %6d %-18s %6d %-18s %7d %-17s %9d %-17s %4d %4d %-18s\n",
                      r.gameLevel, r.runs, Share{r.completed, r.runs}.Text().c_str(), r.shots, r.goals,
                      Share{r.goals, r.shots}.Text().c_str(), r.saves, Share{r.saves, r.shots}.Text().c_str(),
                      r.touched, Share{r.touchedGoals, r.touched}.Text().c_str(), r.openSide,
                      Share{r.openSideGoals, r.openSide}.Text().c_str(), r.stars[1], r.stars[2],
                      Share{r.stars[3], r.runs}.Text().c_str());
        out += line;
    }
    return out;
}

std::vector<DuelRow> RunDuel(const AutoplayOptions& o) {
    g_simulated = 0;
    std::vector<DuelRow> rows;
    for (int level = 0; level <= 3; ++level) {
        Player player(o.seed * 104729 + static_cast<uint64_t>(level), o.profile);
        DuelRow row;
        row.computerLevel = level;
        for (int duel = 0; row.shots < o.duelShots && duel < 1000; ++duel) {
            Session s(player, "DuelScene", 1);
            if (!s.ok()) break;
            auto* logic = Engine::Current().FindObjectOfType<SimpleMatchLogic>();
            if (!logic) break;
            bool levelSet = false;
            // The bot keeper: walks toward the crossing point as it saw it 0.3 s ago, at the walking speed of
            // the human-controlled keeper, until his dive takes over.
            std::deque<std::pair<double, float>> seen;
            auto keeper = [&] {
                if (!levelSet && Time::unscaledTime > 0.1) {
                    logic->OnChange_ShootAILevel(level / 3.f);
                    levelSet = true;
                }
                GoalKeeper* gk = GoalKeeper::share;
                auto* fly = GoalKeeperHorizontalFly::share;
                const bool computerShoots = fly && !fly->IsAIControl() && s.w_.flying && !s.w_.finished;
                if (!gk || !computerShoots || !gk->_ballTarget) {
                    seen.clear();
                    return;
                }
                const double now = Time::unscaledTime;
                seen.emplace_back(now, gk->_ballTarget->transform.position().x);
                while (seen.size() > 1 && seen[1].first <= now - 0.3) seen.pop_front();
                if (now - s.w_.startedAt < 0.3 || seen.front().first > now - 0.3) return;
                const std::string state = gk->_animator ? gk->_animator->GetCurrentAnimatorStateInfo(0).name : "";
                if (state != "idle" && state != "move left" && state != "move right") return;
                const LevelGK* rec = GoalKeeperLevel::share ? GoalKeeperLevel::share->getLevelGK(13) : nullptr;
                const float speed = (rec ? rec->_moveSpeed : 2.6f) * 0.4f;
                Vector3 p = gk->transform().position();
                const float dx = seen.front().second - p.x;
                if (std::fabs(dx) > 0.1f) {
                    p.x += std::clamp(dx, -speed * kDt, speed * kDt);
                    gk->transform().SetPosition(p);
                }
            };
            auto over = [&] { return row.shots >= o.duelShots || logic->_count >= 2 * logic->maxTurn; };
            auto playersTurn = [&] { return logic->_count % 2 == 0 && Time::unscaledTime > 0.5; };
            s.Play(
                over,
                [&](const ShotWatch& w) {
                    auto* fly = GoalKeeperHorizontalFly::share;
                    // The computer's shots are the odd ones: the keeper is the player's then.
                    if (!fly || fly->IsAIControl()) return;
                    row.shots++;
                    const Outcome out = OutcomeOf(w);
                    if (out == Outcome::Goal) row.goals++;
                    else if (out == Outcome::Save) row.saves++;
                    else row.missed++;
                },
                playersTurn, keeper);
        }
        rows.push_back(row);
    }
    return rows;
}

std::string FormatDuelTable(const std::vector<DuelRow>& rows) {
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%-8s %6s %6s %6s %7s  %-18s %-18s\n", "computer", "shots", "goals", "saves",
                  "missed", "goals [95%]", "saves [95%]");
    out += line;
    for (auto& r : rows) {
        std::snprintf(line, sizeof line, "%-8d %6d %6d %6d %7d  %-18s %-18s\n", r.computerLevel, r.shots, r.goals,
                      r.saves, r.missed, Share{r.goals, r.shots}.Text().c_str(),
                      Share{r.saves, r.shots}.Text().c_str());
        out += line;
    }
    return out;
}

bool ParseAutoplayProfile(const std::string& name, AutoplayProfile& out) {
    if (name == "default") out = AutoplayProfile::Default;
    else if (name == "casual") out = AutoplayProfile::Casual;
    else return false;
    return true;
}

const char* AutoplayProfileName(AutoplayProfile profile) {
    return profile == AutoplayProfile::Casual ? "casual" : "default";
}

int RunAutoplayCommand(const AutoplayOptions& o, AutoplayMode mode) {
    Debug::SetEcho(false, false);
    TraceWriter writer;
    if (!o.traceTarget.empty()) {
        std::string error;
        if (!writer.Open(o.traceTarget, error)) {
            std::fprintf(stderr, "topbins: %s\n", error.c_str());
            return 2;
        }
        g_trace = &writer;
    }
    std::printf("profile: %s, seed %llu\n", AutoplayProfileName(o.profile), static_cast<unsigned long long>(o.seed));
    switch (mode) {
        case AutoplayMode::Keeper:
            std::fputs(FormatAutoplayTable(RunAutoplay(o)).c_str(), stdout);
            std::fputs(
                "Shots at a visible keeper only (turns that hide him are left out); goal% and save% count shots "
                "not blocked by a hurdle; \"at keeper\": crossing within 1.0 of him, \"saved\" the share he "
                "stopped; \"corners\": crossing 2.5 or more from the centre, \"goals\" the share scored; "
                "\"touched\": shots the keeper touched, \"in\" the share of them that still went in; keeper 13 is "
                "the duel's, whom a person walks (his dive is his own, his place the person's), not one of the "
                "computer's levels 0 to 12\n",
                stdout);
            break;
        case AutoplayMode::Levels:
            std::fputs(FormatLevelsTable(RunLevels(o)).c_str(), stdout);
            std::fputs(
                "Each level played from its start until it is completed, its time runs out or its chances "
                "do (extra chances declined); shots and saves at a visible keeper; \"touched\": shots the keeper "
                "touched, \"in\" the share of them that still went in; \"open side\": shots against a wall "
                "that crossed on the side it leaves open, \"goals\" the share scored\n",
                stdout);
            break;
        case AutoplayMode::Duel:
            std::fputs(FormatDuelTable(RunDuel(o)).c_str(), stdout);
            std::fputs(
                "The computer shooter against a bot keeper that walks toward the crossing point it saw "
                "0.3 s before\n",
                stdout);
            break;
    }
    g_trace = nullptr;
    return 0;
}

}  // namespace tb
