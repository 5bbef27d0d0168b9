// Timed calls of a callable (the typed form) beside the calls by name: the same game-time clock and the same
// order, cancelled by CancelInvoke() and by the component's destruction, never by a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/core/Time.h"

using namespace tb;

namespace {

struct Caller : Component {
    std::vector<std::string> calls;
    void Awake() override {
        RegisterMethod("Named", [this] { calls.push_back("named@" + std::to_string(Time::frameCount)); });
    }
    void Typed(const std::string& what) { calls.push_back(what + "@" + std::to_string(Time::frameCount)); }
};

}  // namespace

TEST(TimedCall, TypedCallRunsOnGameTimeInScheduleOrderWithNamedCalls) {
    Engine e;
    auto* c = e.CreateObject("C")->AddComponent<Caller>();
    e.Frame(0.f);
    // Due at the same time: they run in the order they were scheduled, whatever their form.
    c->Invoke([c] { c->Typed("first"); }, 0.5f);
    c->Invoke("Named", 0.5f);
    c->Invoke([c] { c->Typed("third"); }, 0.5f);
    c->Invoke([c] { c->Typed("early"); }, 0.25f);
    // Half speed: 0.25 s of game time takes 30 frames of 1/60 s.
    Time::timeScale = 0.5f;
    for (int i = 0; i < 60; ++i) e.Frame(1.f / 60);
    Time::timeScale = 1.f;
    ASSERT_EQ(c->calls.size(), 4u);
    const long early = std::stol(c->calls[0].substr(c->calls[0].find('@') + 1));
    const long late = std::stol(c->calls[1].substr(c->calls[1].find('@') + 1));
    EXPECT_EQ(c->calls[0].substr(0, 6), "early@");
    EXPECT_EQ(c->calls[1].substr(0, 6), "first@");
    EXPECT_EQ(c->calls[2], "named@" + std::to_string(late));
    EXPECT_EQ(c->calls[3], "third@" + std::to_string(late));
    EXPECT_NEAR(static_cast<double>(late - early), 30.0, 1.0);
}

TEST(TimedCall, TypedCallIsCancelledByCancelAllAndDestructionNotByAName) {
    struct Case {
        const char* what;
        void (*act)(Engine&, Caller*);
        bool runs;
    };
    const Case cases[] = {
        {"nothing", [](Engine&, Caller*) {}, true},
        {"a name",
         [](Engine&, Caller* c) {
             c->CancelInvoke("");
             c->CancelInvoke("Named");
         },
         true},
        {"cancel all", [](Engine&, Caller* c) { c->CancelInvoke(); }, false},
        {"destruction", [](Engine& e, Caller* c) { e.Destroy(c->gameObject()); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Engine e;
        auto* c = e.CreateObject("C")->AddComponent<Caller>();
        e.Frame(0.f);
        bool ran = false;
        c->Invoke([&ran] { ran = true; }, 0.1f);
        EXPECT_FALSE(c->IsInvoking("")) << "a typed call has no name to be asked by";
        k.act(e, c);
        for (int i = 0; i < 30; ++i) e.Frame(1.f / 60);
        EXPECT_EQ(ran, k.runs);
    }
}
