// The online duel's half-turn verifier, through the real program: a swipe at an open corner with no keeper
// input is a goal; the keeper's keys taking him there save it; keys held before the strike change nothing;
// a malformed or over-limit half-turn is refused with its reason and exit 1.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "app/runner/GameHost.h"
#include "app/runner/VerifyDuel.h"
#include "match/setpiece/AI_Kicking.h"
#include "match/setpiece/SimpleMatchLogic.h"
#include "platform/render/Render.h"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace tb;

namespace {

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A swipe of `up` pixels ending on the screen point of `aim`, in the set-up of `turn`, handed to the game as
// soon as the shot can be taken: the events as the game would record them.
DuelShot SwipeAt(int turn, const Vector3& aim, float up) {
    SimpleMatchLogic::onlineHalfTurn = turn;
    DuelShot shot;
    {
        GameHost host;
        GameOptions o;
        o.scene = "DuelScene";
        o.sealed = true;
        o.seed = 7;
        std::string error;
        EXPECT_TRUE(host.Start(o, error)) << error;
        long frame = 0;
        auto playable = [] {
            AI_Kicking* ai = AI_Kicking::shareAI;
            return ai && ai->_isShooting && !ai->_isShoot && ai->_enableTouch;
        };
        while (frame < 600 && !playable()) {
            host.engine.Frame(1.f / 60.f);
            ++frame;
        }
        EXPECT_LT(frame, 600) << "the shot never becomes playable";
        const Vector3 s = Camera::main()->WorldToScreenPoint(aim);
        const Vector2 end(std::round(s.x), std::round(s.y));
        shot.events = {{frame + 3, DailyPointer::Kind::Down, Vector2(end.x, end.y - up)},
                       {frame + 4, DailyPointer::Kind::Move, end},
                       {frame + 5, DailyPointer::Kind::Up, end}};
    }
    SimpleMatchLogic::onlineHalfTurn = -1;
    return shot;
}

struct DuelVerify : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("topbins-duel-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    struct Outcome {
        int status = -1;
        std::string out;
    };
    Outcome Verify(const std::string& text) {
        std::ofstream(dir / "half.json", std::ios::binary) << text;
        const std::string cmd = std::string(TOPBINS_BINARY) + " verify-duel " + (dir / "half.json").string() + " >" +
                                (dir / "out").string() + " 2>/dev/null";
        const int rc = std::system(cmd.c_str());
        return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, Slurp(dir / "out")};
    }
    // Keeps `shot` in the game headless with `script` (keys, the person's pointer), then verifies the recorded
    // "keep" step with the shot: the step, the outcome the game showed, and the verifier's answer.
    struct Kept {
        json step;
        std::string shown;
        Outcome verified;
    };
    Kept KeepAndVerify(const DuelShot& shot, const std::string& script) {
        Kept k;
        std::ofstream(dir / "keep.json") << json{{"turn", 0}, {"shot", json::parse(DuelShotJson(shot).dump())}}.dump();
        std::ofstream(dir / "keys.jsonl") << script;
        fs::remove(dir / "t.jsonl");
        const std::string cmd =
            std::string(TOPBINS_BINARY) + " --headless --scene DuelScene --seed 7 --online-role a --duel-keep " +
            (dir / "keep.json").string() + " --duel-record " + (dir / "a.json").string() + " --script " +
            (dir / "keys.jsonl").string() + " --until 6 --trace " + (dir / "t.jsonl").string() + " --data-dir " +
            (dir / "data").string() + " 2>" + (dir / "err").string();
        const int rc = std::system(cmd.c_str());
        EXPECT_EQ(rc, 0) << Slurp(dir / "err");
        if (rc != 0) return k;
        k.step = json::parse(Slurp(dir / "a.json"));
        std::istringstream trace(Slurp(dir / "t.jsonl"));
        for (std::string line; std::getline(trace, line);) {
            const json l = json::parse(line);
            if (l["event"] == "log" && l["text"].get<std::string>().rfind("Duel: turn 1 ", 0) == 0)
                k.shown = l["text"].get<std::string>().substr(std::string("Duel: turn 1 ").size());
        }
        const json half = {{"kind", "topbins-duel-half"},
                           {"version", 1},
                           {"sim", kDailySimVersion},
                           {"seed", 7},
                           {"turn", 0},
                           {"shot", json::parse(DuelShotJson(shot).dump())},
                           {"keep", k.step["keep"]}};
        k.verified = Verify(half.dump());
        return k;
    }
};

DuelHalf Half(int turn, const DuelShot& shot, std::vector<DuelKey> keys = {}) {
    DuelHalf h;
    h.seed = 7;
    h.turn = turn;
    h.shot = shot;
    h.keep.keys = std::move(keys);
    return h;
}

}  // namespace

TEST_F(DuelVerify, OpenCornerIsAGoalUntilTheKeepersKeysTakeHimThere) {
    // Just inside the left post, from the first turn's spot (no wall): out of the standing keeper's reach.
    const DuelShot shot = SwipeAt(0, Vector3(-3.4f, 1.8f, 0), 250);
    const DuelHalf open = Half(0, shot);
    const DuelVerdict alone = PlayDuelHalf(open);
    ASSERT_TRUE(alone.accepted) << alone.line;
    EXPECT_TRUE(alone.goal) << alone.line;
    ASSERT_GT(alone.strikeFrame, 0);
    Outcome o = Verify(open.ToJson());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, alone.line + "\n");
    EXPECT_EQ(o.out.rfind("goal area ", 0), 0u) << o.out;

    // Keys from the strike on: holding one way from some step after it saves the shot.
    DuelVerdict saved;
    DuelHalf keep;
    for (int dir : {-1, 1})
        for (long delay : {0, 5, 10, 15, 20, 30}) {
            if (saved.accepted && !saved.goal) break;
            keep = Half(0, shot, {{alone.strikeFrame + 1 + delay, dir}});
            saved = PlayDuelHalf(keep);
            ASSERT_TRUE(saved.accepted) << saved.line;
        }
    ASSERT_FALSE(saved.goal) << "no way of holding the keys keeps the shot out";
    o = Verify(keep.ToJson());
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("no goal area ", 0), 0u) << o.out;

    // The same saving keys, held only until the strike (in every step up to it), change nothing at all.
    const int saveDir = keep.keep.keys.front().dir;
    for (std::vector<DuelKey> early :
         {std::vector<DuelKey>{{1, saveDir}, {alone.strikeFrame + 1, 0}},
          std::vector<DuelKey>{{alone.strikeFrame, saveDir}, {alone.strikeFrame + 1, 0}},
          std::vector<DuelKey>{{1, -saveDir}, {alone.strikeFrame - 1, saveDir}, {alone.strikeFrame + 1, 0}}}) {
        const DuelVerdict v = PlayDuelHalf(Half(0, shot, early));
        EXPECT_TRUE(v.accepted && v.goal) << v.line;
        EXPECT_EQ(v.line, alone.line);
        EXPECT_EQ(v.strikeFrame, alone.strikeFrame);
        EXPECT_EQ(v.decidedFrame, alone.decidedFrame);
    }
}

TEST_F(DuelVerify, MalformedOrOverLimitHalfTurnsAreRefused) {
    const json good = json::parse(Half(1, SwipeAt(1, Vector3(2.8f, 1.4f, 0), 250), {{30, -1}}).ToJson());
    struct Case {
        const char* what;
        std::function<std::string()> text;
        const char* reason;
    };
    auto with = [&](std::function<void(json&)> change) {
        return [=] {
            json j = good;
            change(j);
            return j.dump();
        };
    };
    const std::vector<Case> cases = {
        {"not JSON", [] { return std::string("{\"kind\":"); }, "malformed half-turn"},
        {"an array", [] { return std::string("[1,2]"); }, "not a JSON object"},
        {"no keep", with([](json& j) { j.erase("keep"); }), "no \"keep\""},
        {"other kind", with([](json& j) { j["kind"] = "topbins-daily-run"; }), "unknown half-turn kind"},
        {"version 2", with([](json& j) { j["version"] = 2; }), "unknown half-turn version"},
        {"other sim", with([](json& j) { j["sim"] = "topbins-sim-0"; }), "this build plays"},
        {"negative seed", with([](json& j) { j["seed"] = -1; }), "\"seed\""},
        {"seed over 32 bits", with([](json& j) { j["seed"] = 1ull << 33; }), "\"seed\""},
        {"turn 5", with([](json& j) { j["turn"] = 5; }), "\"turn\""},
        {"tiny screen", with([](json& j) {
             j["shot"]["size"] = {100, 960};
         }),
         "shot size"},
        {"frame past 900", with([](json& j) { j["shot"]["events"].back()[0] = 901; }), "outside the half-turn's 900"},
        {"events out of order", with([](json& j) { j["shot"]["events"][0][0] = 500; }), "out of order"},
        {"point off screen", with([](json& j) { j["shot"]["events"][1][2] = 5000; }), "outside the 540x960"},
        {"unknown pointer", with([](json& j) { j["shot"]["events"][1][1] = "tap"; }), "unknown pointer event"},
        {"unknown key", with([](json& j) { j["keep"]["keys"][0][1] = "up"; }), "unknown key"},
        {"key past 900", with([](json& j) { j["keep"]["keys"][0][0] = 1000; }), "outside the half-turn's 900"},
        {"too many keys", with([](json& j) {
             for (int i = 0; i < 901; ++i) j["keep"]["keys"].push_back({30, "none"});
         }),
         "more than 900"},
        {"too many events", with([](json& j) {
             for (int i = 0; i < 2001; ++i) j["shot"]["events"].push_back({899, "move", 10, 10});
         }),
         "more than 2000"},
        {"over the size limit", [] { return "{\"pad\":\"" + std::string(200 * 1024, 'x') + "\"}"; },
         "bytes, more than"},
        {"never struck", with([](json& j) { j["shot"]["events"] = json::array(); }), "never struck within 900"},
        {"a tap, no swipe", with([](json& j) {
             j["shot"]["events"].erase(1);
             j["shot"]["events"][1][2] = j["shot"]["events"][0][2];
             j["shot"]["events"][1][3] = j["shot"]["events"][0][3];
         }),
         "never struck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Verify(c.text());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out.rfind("refused: ", 0), 0u) << o.out;
        EXPECT_NE(o.out.find(c.reason), std::string::npos) << o.out;
        EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 1) << o.out;
    }
    // The unchanged half-turn is decided.
    const Outcome o = Verify(good.dump());
    EXPECT_EQ(o.status, 0) << o.out;
}

// The shooting half as the game records it: five kicks played headless, each turn in its own scene, give the
// duel's "shots" step; each shot, verified alone against a standing keeper, has the outcome the game showed.
// The back key does not pause a recorded half, and the keeper stands whatever keys are held (the verifier
// plays the shots without a pause, against a keeper who stands). A shooter who looks at the first spot for 20 s
// before his swipe (longer than a half's 900 steps) gives a shot that verifies too: the wait is not recorded.
TEST_F(DuelVerify, RecordedShotsVerifyToWhatTheGameShowed) {
    for (double start : {0.5, 20.0}) {
        SCOPED_TRACE("first kick at " + std::to_string(start) + " s");
        std::string script =
            "{\"t\":0.8,\"key\":\"Escape\"}\n{\"t\":13,\"key\":\"Back\"}\n"
            "{\"t\":0.2,\"key\":\"Left\"}\n{\"t\":11,\"key\":\"Left\",\"release\":true}\n"
            "{\"t\":12,\"key\":\"Right\"}\n{\"t\":30,\"key\":\"Right\",\"release\":true}\n";
        const double xs[] = {-3.4, 3.4, -3.4, 3.4, 0};
        for (int i = 0; i < 5; ++i)
            script += "{\"t\":" + std::to_string(start + 6 * i) + ",\"kick\":{\"aim\":[" + std::to_string(xs[i]) +
                      ",1.8,0],\"up\":250}}\n";
        std::ofstream(dir / "shots.jsonl") << script;
        const std::string cmd = std::string(TOPBINS_BINARY) +
                                " --headless --scene DuelScene --seed 41 --online-role b" + " --duel-record " +
                                (dir / "b.json").string() + " --script " + (dir / "shots.jsonl").string() +
                                " --until " + std::to_string(start + 32) + " --trace " + (dir / "t.jsonl").string() +
                                " --data-dir " + (dir / "data").string() + " 2>" + (dir / "err").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "err");
        const json step = json::parse(Slurp(dir / "b.json"));
        EXPECT_EQ(step["role"], "b");
        EXPECT_EQ(step["kind"], "shots");
        ASSERT_EQ(step["shots"].size(), 5u);
        std::vector<std::string> shown;
        std::istringstream trace(Slurp(dir / "t.jsonl"));
        for (std::string line; std::getline(trace, line);) {
            const json l = json::parse(line);
            if (l["event"] == "log" && l["text"].get<std::string>().rfind("Duel: turn ", 0) == 0)
                shown.push_back(l["text"].get<std::string>().substr(std::string("Duel: turn N ").size()));
        }
        ASSERT_EQ(shown.size(), 5u);
        int goals = 0;
        for (int t = 0; t < 5; ++t) {
            SCOPED_TRACE(t);
            json half = {{"kind", "topbins-duel-half"},
                         {"version", 1},
                         {"sim", kDailySimVersion},
                         {"seed", 41},
                         {"turn", t},
                         {"shot", step["shots"][t]},
                         {"keep", {{"keys", json::array()}}}};
            const Outcome o = Verify(half.dump());
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, shown[t] + "\n");
            goals += o.out.rfind("goal", 0) == 0;
        }
        // Both kinds of outcome are among them: the posts' shots in, the middle one kept.
        EXPECT_GT(goals, 0);
        EXPECT_LT(goals, 5);
    }
}

// The keeping half as the game plays it: a recorded shot handed to the game at its steps while the keeper's
// keys are recorded from the strike on; the "keep" step, verified with the shot, has the outcome the game
// showed, a save among them.
TEST_F(DuelVerify, RecordedKeepsVerifyToWhatTheGameShowed) {
    const DuelShot shot = SwipeAt(0, Vector3(-3.4f, 1.8f, 0), 250);
    struct Case {
        const char* script;
        bool keys;
    };
    std::set<std::string> outcomes;
    for (Case c : {Case{"", false}, Case{"{\"t\":0.3,\"key\":\"Left\"}\n", true},
                   Case{"{\"t\":0.7,\"key\":\"Right\"}\n", true}, Case{"{\"t\":0.7,\"key\":\"Left\"}\n", true}}) {
        SCOPED_TRACE(c.script);
        const Kept k = KeepAndVerify(shot, c.script);
        ASSERT_FALSE(k.shown.empty());
        EXPECT_EQ(k.step["kind"], "keep");
        EXPECT_EQ(k.step["index"], 0);
        EXPECT_EQ(k.step["keep"]["keys"].empty(), !c.keys);
        EXPECT_EQ(k.verified.status, 0);
        EXPECT_EQ(k.verified.out, k.shown + "\n");
        outcomes.insert(k.shown.substr(0, k.shown.find(" area")));
    }
    EXPECT_EQ(outcomes, (std::set<std::string>{"goal", "no goal"}));
}

// The person keeping a recorded shot presses "<" with his own pointer while the recorded swipe is under way:
// his press only holds the button (the keeper walks left) and the replayed shot plays on as recorded, so the
// half the game shows is the half the verifier decides.
TEST_F(DuelVerify, APressOfThePersonKeepingHoldsTheButtonAndLeavesTheRecordedShotAlone) {
    const DuelShot shot = SwipeAt(0, Vector3(-3.4f, 1.8f, 0), 250);
    ASSERT_EQ(shot.events.size(), 3u);
    // "<" stands at (190, 260) of the 1080x1920 interface: (95, 130) on the 540x960 screen.
    const double pressAt = (shot.events[0].frame + 0.5) / 60.0;
    std::ostringstream script;
    script << "{\"t\":" << pressAt << ",\"pointer\":\"down\",\"x\":95,\"y\":130}\n"
           << "{\"t\":" << pressAt + 1.5 << ",\"pointer\":\"up\",\"x\":95,\"y\":130}\n";
    const Kept k = KeepAndVerify(shot, script.str());
    ASSERT_FALSE(k.shown.empty());
    ASSERT_FALSE(k.step["keep"]["keys"].empty()) << k.step.dump();
    EXPECT_EQ(k.step["keep"]["keys"][0][1], "left") << k.step.dump();
    EXPECT_EQ(k.verified.status, 0);
    EXPECT_EQ(k.verified.out, k.shown + "\n");
}

// A shot swiped in the first steps of the shooter's half (a finger already moving as the half begins): the
// keeping half hands its events at the steps the verifier hands them, so the keeper is shown the outcome the
// service decides. The swipe (recorded by the page) once showed a goal the verifier called no goal.
TEST_F(DuelVerify, AnEarlySwipeKeptPlaysAsTheVerifierPlaysIt) {
    const int path[][2] = {{270, 220}, {251, 272}, {232, 323}, {213, 374}, {195, 424},
                           {176, 477}, {157, 528}, {138, 579}, {120, 630}};
    const long steps[] = {2, 5, 9, 13, 17, 20, 23, 27, 30};
    for (long shift : {0L, 1L, 3L}) {
        for (const char* keys : {"", "{\"t\":0.2,\"key\":\"Right\"}\n"}) {
            SCOPED_TRACE("shift " + std::to_string(shift) + " keys " + keys);
            DuelShot shot;
            for (size_t i = 0; i < std::size(steps); ++i)
                shot.events.push_back({steps[i] + shift, i ? DailyPointer::Kind::Move : DailyPointer::Kind::Down,
                                       Vector2(static_cast<float>(path[i][0]), static_cast<float>(path[i][1]))});
            shot.events.push_back({34 + shift, DailyPointer::Kind::Up, Vector2(120, 630)});
            const Kept k = KeepAndVerify(shot, keys);
            ASSERT_FALSE(k.shown.empty());
            EXPECT_EQ(k.verified.status, 0);
            EXPECT_EQ(k.verified.out, k.shown + "\n");
        }
    }
}
