// The component runtime: step order, timing under time scale, routines, destruction, events, scenes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Event.h"
#include "platform/core/Time.h"
#include "platform/core/Trace.h"

using namespace tb;

namespace {

// Drives the engine frame by frame with chosen time steps and checks what its components were
// told, and when. Recorder components append their tagged callbacks to this shared log, which
// tests compare with an expected order; Timed components note the game time at which calls and
// routines fire. Components wake only in a frame, so many tests run a zero-length frame first and
// then clear the log, leaving just the calls under test.
std::vector<std::string> g_calls;

class Recorder : public Component {
public:
    std::string tag_;
    explicit Recorder(std::string t = "r") : tag_(std::move(t)) {}
    void Awake() override { g_calls.push_back(tag_ + ".Awake"); }
    void OnEnable() override { g_calls.push_back(tag_ + ".OnEnable"); }
    void Start() override { g_calls.push_back(tag_ + ".Start"); }
    void FixedUpdate() override { g_calls.push_back(tag_ + ".FixedUpdate"); }
    void Update() override { g_calls.push_back(tag_ + ".Update"); }
    void LateUpdate() override { g_calls.push_back(tag_ + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(tag_ + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(tag_ + ".OnDestroy"); }
};

class Timed : public Component {
public:
    // Negative means not fired yet, since 0 is a valid game time.
    double firedAt = -1;
    double routineAt = -1;
    int repeats = 0;
    void Awake() override {
        // Invoke finds its target by this name. The names are registered in Awake, so a frame must
        // run before a test calls Invoke.
        RegisterMethod("Fire", [this] { firedAt = Time::time; });
        RegisterMethod("Tick", [this] { repeats++; });
    }
    Routine Wait(float s) {
        co_await WaitForSeconds{s};
        routineAt = Time::time;
    }
};

struct RuntimeTest : ::testing::Test {
    // The log is global and would otherwise carry over from the previous test.
    void SetUp() override { g_calls.clear(); }
    Engine engine;
};

}  // namespace

TEST_F(RuntimeTest, FirstFrameRunsWakeStartPhysicsUpdateLateInOrder) {
    GameObject* go = engine.CreateObject("A");
    go->AddComponent<Recorder>();
    EXPECT_TRUE(g_calls.empty()) << "components wake at the start of the next frame";
    engine.Frame(0.016f);  // 2 fixed steps of 0.008
    std::vector<std::string> want = {"r.Awake",       "r.OnEnable", "r.Start",     "r.FixedUpdate",
                                     "r.FixedUpdate", "r.Update",   "r.LateUpdate"};
    EXPECT_EQ(g_calls, want);
    g_calls.clear();
    engine.Frame(0.004f);  // accumulates: no fixed step this frame
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Update", "r.LateUpdate"}));
    g_calls.clear();
    engine.Frame(0.004f);  // 0.008 accumulated: one step
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.FixedUpdate", "r.Update", "r.LateUpdate"}));
}

TEST_F(RuntimeTest, FrameTimeIsCappedAndScaled) {
    struct Case {
        float realDt, scale, wantDelta;
        int wantFixedSteps;
    };
    // A 1 s frame is cut to 0.2 s, which holds 25 steps of 0.008. At scale 0.1, a 0.1 s frame
    // becomes 0.01 s: one step, with 0.002 left over. Scale 0 gives no time and no steps.
    for (Case c : {Case{1.0f, 1.f, 0.2f, 25}, Case{0.1f, 0.1f, 0.01f, 1}, Case{0.05f, 0.f, 0.f, 0}}) {
        Engine e;
        GameObject* go = e.CreateObject("A");
        go->AddComponent<Recorder>();
        // Wakes the component before the scale changes, so the measured frame holds no first-time
        // calls.
        e.Frame(0.f);
        SetTimeScale(c.scale);
        g_calls.clear();
        e.Frame(c.realDt);
        EXPECT_FLOAT_EQ(Time::deltaTime, c.wantDelta) << c.realDt << " x " << c.scale;
        EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "r.FixedUpdate"), c.wantFixedSteps)
            << c.realDt << " x " << c.scale;
    }
}

TEST_F(RuntimeTest, ComponentCreatedDuringUpdateStartsBeforeItsFirstUpdate) {
    struct Spawner : Component {
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            Engine::Current().CreateObject("B")->AddComponent<Recorder>("b");
        }
    };
    engine.CreateObject("A")->AddComponent<Spawner>();
    engine.Frame(0.016f);
    // The object was made during Update, after this frame's waking was done, so it has logged
    // nothing yet.
    EXPECT_TRUE(g_calls.empty());
    engine.Frame(0.016f);
    ASSERT_GE(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[0], "b.Awake");
    // Index 2, because OnEnable comes between Awake and Start.
    EXPECT_EQ(g_calls[2], "b.Start");
    EXPECT_EQ(std::find(g_calls.begin(), g_calls.end(), "b.Update") - g_calls.begin() >
                  std::find(g_calls.begin(), g_calls.end(), "b.Start") - g_calls.begin(),
              true);
}

TEST_F(RuntimeTest, TimedCallsAndRoutinesRunOnGameTime) {
    // One second of game time takes 60 frames at scale 1, 600 at 0.1, and never comes at 0.
    struct Case {
        float scale;
        int framesBefore, framesAfter;  // not fired after framesBefore, fired after framesAfter
    };
    // At scale 1, 58 frames are 0.967 s and 62 are 1.033 s. At 0.1, 590 frames are 0.983 s and 610
    // are 1.017 s. The -1 marks the row that never fires.
    for (Case c : {Case{1.f, 58, 62}, Case{0.1f, 590, 610}, Case{0.f, 2000, -1}}) {
        // The expected time is about 1.0 in both firing rows, which relies on game time starting
        // over with each new engine.
        Engine e;
        auto* t = e.CreateObject("T")->AddComponent<Timed>();
        e.Frame(0.f);
        SetTimeScale(c.scale);
        t->Invoke("Fire", 1.f);
        t->StartCoroutine(t->Wait(1.f));
        for (int i = 0; i < c.framesBefore; ++i) e.Frame(1.f / 60);
        EXPECT_LT(t->firedAt, 0) << "scale " << c.scale;
        EXPECT_LT(t->routineAt, 0) << "scale " << c.scale;
        if (c.framesAfter < 0) continue;
        for (int i = c.framesBefore; i < c.framesAfter; ++i) e.Frame(1.f / 60);
        // A frame at scale 1 lasts 0.0167 s, so the tolerance allows firing up to one frame late.
        EXPECT_NEAR(t->firedAt, 1.0, 0.02) << "scale " << c.scale;
        EXPECT_NEAR(t->routineAt, 1.0, 0.02) << "scale " << c.scale;
    }
}

TEST_F(RuntimeTest, RepeatingCallAndCancel) {
    auto* t = engine.CreateObject("T")->AddComponent<Timed>();
    engine.Frame(0.f);
    t->InvokeRepeating("Tick", 0.5f, 0.25f);
    for (int i = 0; i < 60; ++i) engine.Frame(1.f / 60);  // 1 s: at 0.5, 0.75, 1.0
    EXPECT_EQ(t->repeats, 3);
    EXPECT_TRUE(t->IsInvoking("Tick"));
    t->CancelInvoke("Tick");
    // Another second would bring about four more ticks if the cancel had not taken hold.
    for (int i = 0; i < 60; ++i) engine.Frame(1.f / 60);
    EXPECT_EQ(t->repeats, 3);
    EXPECT_FALSE(t->IsInvoking("Tick"));
}

TEST_F(RuntimeTest, EndOfFrameRoutineResumesAfterLateUpdate) {
    struct EndOfFrame : Component {
        Routine R() {
            g_calls.push_back("routine.begin");
            co_await WaitForEndOfFrame{};
            g_calls.push_back("routine.end");
        }
        bool started = false;
        void Update() override {
            g_calls.push_back("e.Update");
            if (!started) {
                started = true;
                // The routine runs at once up to its first co_await, so routine.begin is logged
                // before this frame's LateUpdate.
                StartCoroutine(R());
            }
        }
        void LateUpdate() override { g_calls.push_back("e.LateUpdate"); }
    };
    engine.CreateObject("E")->AddComponent<EndOfFrame>();
    engine.Frame(0.016f);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"e.Update", "routine.begin", "e.LateUpdate", "routine.end"}));
}

TEST_F(RuntimeTest, RoutineStopsWithItsComponent) {
    auto* t = engine.CreateObject("T")->AddComponent<Timed>();
    engine.Frame(0.f);
    t->StartCoroutine(t->Wait(0.1f));
    // From here t must not be used: its object goes at the end of the next frame. The 30 frames,
    // 0.5 s, run well past the routine's 0.1 s wait, when a surviving routine would write into a
    // destroyed component.
    engine.Destroy(t->gameObject());
    for (int i = 0; i < 30; ++i) engine.Frame(1.f / 60);
    EXPECT_EQ(engine.Find("T"), nullptr);
}

TEST_F(RuntimeTest, DestructionIsDeferredToTheEndOfTheFrame) {
    struct Killer : Component {
        GameObject* victim = nullptr;
        bool seenAfterDestroy = false;
        void Update() override {
            if (!victim) return;
            Engine::Current().Destroy(victim);
            // Destroy has already been called, yet the victim and its components must still be
            // reachable within the same frame.
            seenAfterDestroy = victim->GetComponent<Recorder>() != nullptr;
            // Cleared so that a later Update cannot touch the destroyed object.
            victim = nullptr;
        }
    };
    GameObject* v = engine.CreateObject("Victim");
    v->AddComponent<Recorder>("v");
    GameObject* child = engine.CreateObject("Child", v);
    child->AddComponent<Recorder>("c");
    auto* k = engine.CreateObject("K")->AddComponent<Killer>();
    engine.Frame(0.f);
    g_calls.clear();
    // Set only after the waking frame, so the request falls in the frame whose calls are logged.
    k->victim = v;
    engine.Frame(0.016f);
    EXPECT_TRUE(k->seenAfterDestroy);
    // Still updated and late-updated in the frame of the request, destroyed (with its child) at the end.
    auto pos = [&](const std::string& s) { return std::find(g_calls.begin(), g_calls.end(), s) - g_calls.begin(); };
    EXPECT_LT(pos("v.LateUpdate"), pos("v.OnDestroy"));
    EXPECT_LT(pos("v.OnDisable"), pos("v.OnDestroy"));
    // A missing entry gives the log's size as its position, so this checks that the child was
    // destroyed too.
    EXPECT_NE(pos("c.OnDestroy"), static_cast<long>(g_calls.size()));
    EXPECT_EQ(engine.Find("Victim"), nullptr);
    EXPECT_EQ(engine.Find("Child"), nullptr);
}

TEST_F(RuntimeTest, EventHandlersChangedDuringARaise) {
    Event<int> ev = Event<int>::WithEmptyHandler();
    std::vector<std::string> ran;
    // Only the addresses matter: a handler is identified by owner and name, so three owners can
    // share the name h.
    int a = 0, b = 0, c = 0;
    ev.Add(&a, "h", [&](int) {
        ran.push_back("a");
        ev.Remove(&b, "h");                                 // removed before it ran: skipped
        ev.Add(&c, "h", [&](int) { ran.push_back("c"); });  // added during the raise: next time
    });
    ev.Add(&b, "h", [&](int) { ran.push_back("b"); });
    ev.Raise(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a"}));
    ran.clear();
    // Without this, the second raise would run the first handler again and add c once more.
    ev.Remove(&a, "h");
    ev.Raise(2);
    EXPECT_EQ(ran, (std::vector<std::string>{"c"}));
    EXPECT_EQ(ev.Count(), 2u) << "the empty handler and c";
}

TEST_F(RuntimeTest, ActivationCallsEnableAndDisableAndStopsRoutines) {
    GameObject* parent = engine.CreateObject("P");
    GameObject* child = engine.CreateObject("C", parent);
    child->AddComponent<Recorder>("c");
    auto* t = child->AddComponent<Timed>();
    engine.Frame(0.f);
    t->StartCoroutine(t->Wait(0.05f));
    g_calls.clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // The call arrives inside SetActive, with no frame in between, and reaches the child although
    // only its parent was switched off.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnDisable"}));
    // Ten frames are 0.167 s, well past the routine's 0.05 s wait, so a routine still alive would
    // have resumed.
    for (int i = 0; i < 10; ++i) engine.Frame(1.f / 60);
    EXPECT_LT(t->routineAt, 0);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "c.Update"), 0);
    parent->SetActive(true);
    EXPECT_EQ(g_calls.back(), "c.OnEnable");
}

TEST_F(RuntimeTest, SceneChangeKeepsPersistentObjectsAndHoldsBackgroundLoads) {
    engine.RegisterScene("One", [](Engine& e) { e.CreateObject("OneThing")->AddComponent<Recorder>("one"); });
    engine.RegisterScene("Two", [](Engine& e) { e.CreateObject("TwoThing"); });
    engine.SwitchSceneNow("One");
    GameObject* keep = engine.CreateObject("Keeper");
    // The keeper was created while scene One was active and would otherwise go with it.
    engine.DontDestroyOnLoad(keep);
    engine.Frame(0.016f);

    auto op = engine.LoadSceneAsync("Two");
    op->allowSceneActivation = false;
    // Two seconds of frames: with activation held back, the load stops at 0.9 and the old scene
    // stays active.
    for (int i = 0; i < 120; ++i) engine.Frame(1.f / 60);
    EXPECT_FLOAT_EQ(op->progress, 0.9f);
    EXPECT_FALSE(op->isDone);
    EXPECT_EQ(engine.activeScene(), "One");
    op->allowSceneActivation = true;
    // One frame after the release is enough to finish the load, destroy the old scene's objects
    // and build the new ones.
    engine.Frame(1.f / 60);
    EXPECT_TRUE(op->isDone);
    EXPECT_EQ(engine.activeScene(), "Two");
    EXPECT_EQ(engine.Find("OneThing"), nullptr);
    EXPECT_NE(engine.Find("TwoThing"), nullptr);
    EXPECT_NE(engine.Find("Keeper"), nullptr);
    // The old object must get its OnDestroy call, not merely vanish from lookup.
    EXPECT_NE(std::find(g_calls.begin(), g_calls.end(), "one.OnDestroy"), g_calls.end());
}
